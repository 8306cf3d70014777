// LibreOffice conversions for the tests that check a written file opens in a real office
// suite. Every run gets a profile folder of its own (removed afterwards), so runs side by
// side never share one; a run that dies by a signal or with one of LibreOffice's start-up
// errors (a restart exit code, an uncaught UNO exception) is tried once more; a run past
// its time limit is killed, with everything it started, and reported.
#pragma once

#include <QString>
#include <QStringList>

namespace focuvia::test {

struct Conversion {
    bool skipped = false;  // LibreOffice is not installed: nothing was run
    bool ok = false;       // every input gave its output and LibreOffice ended cleanly
    QString error;         // when !ok and !skipped: what went wrong, for the failure message
    QStringList outputs;   // the files the conversion wrote into the output folder, sorted
    int attempts = 0;      // runs made (2 after a retry)
};

struct ConversionOptions {
    int timeoutMs = 300000;  // per attempt
    // The program to run; empty: soffice from PATH.
    QString program;
};

// Converts inputs to format (as for --convert-to: "pdf", "ods", "txt:Text", "csv:...")
// into outFolder (made when missing). An input counts as converted when a file named
// after it (its base name, then "." or "-" for the sheets of a csv) appears in outFolder.
Conversion convertWithOffice(const QStringList& inputs, const QString& format, const QString& outFolder,
                             const ConversionOptions& options = {});

}  // namespace focuvia::test
