// Prints a table's rows as mdb-reader reads them, in a form that does not depend on
// JavaScript's own formatting, for comparison with our reader:
//   node dump_rows.mjs <file> <table>
// One row a line, fields tab-separated, rows in stored order: NULL and no attachments as
// "", dates as "yyyy-mm-dd hh:mm:ss", booleans as 1/0, currency and decimal numbers
// without trailing zeros, attachments as their file names joined by "; ".
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table] = process.argv.slice(2);
const t = new MDBReader(readFileSync(file)).getTable(table);
const columns = t.getColumns();
const pad = (n) => String(n).padStart(2, "0");
const show = (v, type) => {
    if (v === null || v === undefined) return "";
    if (v instanceof Date)
        return `${v.getUTCFullYear()}-${pad(v.getUTCMonth() + 1)}-${pad(v.getUTCDate())} ` +
            `${pad(v.getUTCHours())}:${pad(v.getUTCMinutes())}:${pad(v.getUTCSeconds())}`;
    if (typeof v === "boolean") return v ? "1" : "0";
    if (Array.isArray(v)) return v.map((a) => a.name).join("; ");
    if (type === "currency" || type === "numeric")
        return String(v).includes(".") ? String(v).replace(/0+$/, "").replace(/\.$/, "") : String(v);
    return String(v);
};
for (const r of t.getData()) console.log(columns.map((c) => show(r[c.name], c.type)).join("\t"));
