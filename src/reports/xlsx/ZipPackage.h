// The zip container of an Office Open XML file, read whole into memory and written anew.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace focuvia::xlsx {

struct ZipEntry {
    std::string name;  // part name inside the container ("xl/workbook.xml")
    std::string data;  // its bytes
};

// Every entry of the file, in the container's order. Throws XlsxError when the file
// cannot be read as a zip container.
std::vector<ZipEntry> readZip(const QString& path);
// Writes a new container; never replaces an existing file. Throws XlsxError on failure
// (nothing is left at path then).
void writeZip(const QString& path, const std::vector<ZipEntry>& entries);

}  // namespace focuvia::xlsx
