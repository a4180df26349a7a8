#pragma once
// The package layer of an .xlsx file: parts streamed out of the zip through an XML
// handler, and the relationship parts that say which part plays which role.

#include "xml_stream.h"
#include "zip_archive.h"

#include <QHash>
#include <QString>

namespace vx::wb::xlsx {

struct Relationship {
    QString type;
    QString target;
};
using Relationships = QHash<QString, Relationship>; // by Id

// The folder of a part, with its trailing slash; empty at the package root.
QString folder_of(const QString& path);
// A relationship target made into a member name: absolute targets start at the package
// root, relative ones at `base_folder`, the folder of the part that names them.
QString resolve(const QString& base_folder, const QString& target);
// Where the relationships of `part` are kept: "xl/_rels/workbook.xml.rels".
QString rels_path_of(const QString& part);

// Streams one part of the package through `handler`. Empty on success (also when the
// handler stopped early), else why the part cannot be read.
QString parse_part(const ZipArchive& zip, const QString& path, XmlHandler* handler,
                   XmlStream::Namespaces namespaces = XmlStream::Namespaces::Resolve);

// The relationships in the part at `path`; none when the package has no such part.
// Empty on success, else why the part cannot be read.
QString read_relationships(const ZipArchive& zip, const QString& path, Relationships* out);

} // namespace vx::wb::xlsx
