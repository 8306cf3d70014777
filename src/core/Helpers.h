// Small shared helpers: scratch files and folders, text cleaning, month keys and names,
// simple input checks.
#pragma once

#include "core/Workplace.h"

#include <QString>
#include <QStringList>

namespace focuvia {

// A fresh scratch file name "<Temp>/TmpFocuvia/<prefix><n><extension>" (n = 0..999,
// extension with its dot): the first that does not exist or could be deleted. The folder
// is created when missing; the file is not. Empty when none of the thousand qualifies.
QString TempFileName(const Workplace& w, const QString& prefix, const QString& extension);
// The same name pattern, but only a name that does not exist yet: for files handed to a
// viewer, which may still hold an earlier one open.
QString UnusedTempFileName(const Workplace& w, const QString& prefix, const QString& extension);
// A fresh empty scratch folder "<Temp>/<name><n>" (n = 0..99); empty when none qualifies.
QString TempFolder(const Workplace& w, const QString& name);
// Deletes the folder and everything in it. An empty path or a root is refused (false).
bool DeleteFolder(const QString& path);

// Trimmed, every double quote replaced by a blank, no two blanks side by side.
QString CleanText(const QString& text);
// Index of the entry that is the same name as text (without regard to case, S/T with
// comma below or cedilla alike: SameName); -1 when none.
int SelectByText(const QStringList& entries, const QString& text);

// Moves a file where a rename may not work (another drive or share): the copy goes to a
// temporary file in the destination's folder, every write is checked, the file is flushed
// and renamed over the destination; only then the source is deleted. On any failure the
// source and the old destination stay as they were and the result is false.
bool MoveFileByCopy(const QString& source, const QString& destination);

// Adds 0.5 and truncates toward zero.
qint64 RoundHalfUp(double value);

// "11.2023" -> 11 + 12 * 2023 - 1; a text that does not convert gives 0.
int MonthKey(const QString& text);
// The month text of a key: "11.2023", "03.2024".
QString MonthText(int key);
// 1..12 -> "ianuarie" .. "decembrie"; any other number gives an empty text.
QString MonthName(int month);

// Exactly 10 digits (other characters ignored) beginning with 07, 03, 02 or 01.
bool IsValidPhone(const QString& text);
bool IsValidEmail(const QString& text);
// Replaces occurrences of search one by one, each time the first one left (so that an
// occurrence formed by the replacement and the text around it is replaced too). An empty
// search leaves the text unchanged; a replacement that contains the search is done in a
// single pass so that it always ends.
QString ReplaceAll(const QString& text, const QString& search, const QString& replacement);

}  // namespace focuvia
