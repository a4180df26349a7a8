// Prints a database as mdb-reader sees it, for comparison in the writer's tests.
//   node dump_table.mjs <file.mdb>            -> the user table names, one a line, sorted
//   node dump_table.mjs <file.mdb> <table>    -> column names and types on the first line,
//                                                then each row, values tab-separated, sorted
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
if (!table) {
    console.log(reader.getTableNames().sort().join("\n"));
} else {
    const t = reader.getTable(table);
    const columns = t.getColumns();
    console.log(columns.map((c) => `${c.name}:${c.type}`).join("\t"));
    const show = (v) => (v === null || v === undefined ? "<null>" : String(v));
    const rows = t.getData().map((r) => columns.map((c) => show(r[c.name])).join("\t"));
    console.log(rows.sort().join("\n"));
}
