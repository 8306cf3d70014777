// TRTFReplace: fills an RTF document model with the values of one or more records and
// writes the result as a new RTF file.
//
// A model marks each value's place with a bracketed placeholder typed as ordinary text
// ("[NUME]", "[Domiciliu]"). The filler does not parse RTF: it works on the raw 8-bit
// lines of the model and knows only "\pard" (where the header ends and the body
// begins), curly braces (to find the end of the body), "\par \page" (page break) and the
// escapes it writes itself. One document of n records:
//
//     TRTFReplace rtf;
//     rtf.RTFSursa = model;
//     if (!rtf.PickDest(temp + "/Dispozitie") || !rtf.BeginDoc()) ...;
//     for each record: rtf.AddPair("[NUME]", name); ...; rtf.WriteBody();
//                      if another record follows: rtf.AddPageBreak();
//     rtf.FinishDoc();
//     rtf.OpenDoc(op);
//
// Values are converted to Windows-1250 and escaped for RTF when they are added: braces
// become parentheses, a backslash becomes "\\", every byte from 0x80 becomes "\'hh" and a
// character the code page cannot hold becomes "\uN?", so no value can change the
// document's structure. A placeholder typed in the model in upper case and longer than
// four characters ("[NUME]") receives its value in upper case, Romanian letters included; an empty value prints as
// ten dots.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class QFile;

namespace focuvia {

class Operator;

// A read or write failure while a document is being written; the output keeps what was
// written so far.
class RtfError : public std::runtime_error {
public:
    explicit RtfError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

namespace rtf {
// The escaped Windows-1250 form of a value (see the file comment). upper: every letter of
// the code page becomes its capital first (a-z, ă, â, î, ş, ţ, the comma-below ș and ț and
// the other accented letters); characters without a capital there are left as they are.
QByteArray escapeValue(const QString& value, bool upper = false);
// First occurrence of needle in text from `from` on, letters a-z and A-Z counting as
// equal; -1 when there is none.
qsizetype findNoCase(const QByteArray& text, const QByteArray& needle, qsizetype from = 0);
// Whether a file is held open by another program: LibreOffice's lock file
// ".~lock.NAME#" stands beside it.
bool isHeldOpen(const QString& path);
// Deletes a file unless it is held open; true when no file of that name is left.
bool removeUnlessOpen(const QString& path);
}  // namespace rtf

class TRTFReplace {
public:
    QString RTFSursa;  // path of the model
    QString RTFDest;   // path of the output

    // Chooses base + n + ".rtf" (n = 0..99), the first name that is free or whose file can
    // be deleted (a file held open cannot); false when none is, RTFDest unchanged.
    bool PickDest(const QString& base);
    // Creates the output and writes the model's header; false for a missing, unreadable or
    // empty model (or one without "\pard") and for an output that cannot be created.
    bool BeginDoc();
    // As BeginDoc, for a run of many records into one output (the separate dispositions):
    // the model is read and split here, once; the places of the placeholders in each body
    // line are found once for the run's list of placeholders and filled from a table; and
    // WriteBody, AddPageBreak and FinishDoc append to one buffered output kept open until
    // FinishDoc (or the filler's end). The bytes written are those of the BeginDoc path.
    bool BeginStream();
    // After BeginStream: whether the model's body holds the placeholder, letters a-z in
    // either case counting as equal. A value is printed only where its placeholder stands,
    // in the body or in a value filled in before it.
    bool BodyHolds(const QByteArray& placeholder) const;
    TRTFReplace();
    ~TRTFReplace();
    TRTFReplace(const TRTFReplace&) = delete;
    TRTFReplace& operator=(const TRTFReplace&) = delete;
    void AddPair(const QString& placeholder, const QString& value);
    // A value of several lines: each line escaped as AddPair does, the lines joined with
    // the document's line break ("\\line"), so a list keeps its lines in the paragraph.
    void AddLines(const QString& placeholder, const QStringList& lines);
    // Appends the model's body filled with the current pairs. Throws RtfError.
    void WriteBody();
    // The same, filled only up to the line holding marker (which loses the marker); the
    // lines after it are copied unchanged. Throws RtfError.
    void WriteBodyUntil(const QByteArray& marker);
    void AddPageBreak();  // "\par \page"; throws RtfError
    void FinishDoc();     // "}"; throws RtfError
    // Hands the output to the desktop's default application; nothing when RTFDest is
    // empty, has no folder part or names no existing file. When the desktop cannot open
    // it, ShowDocument's message (titled title) says where it is; an output inside
    // scratchFolder is first kept in the user's documents folder.
    void OpenDoc(Operator& op, const QString& title = QStringLiteral("Deschidere document"),
                 const QString& scratchFolder = QString()) const;

    // The pairs added since the lists were last emptied (tests, callers that log them).
    const std::vector<QByteArray>& placeholders() const { return names_; }

private:
    struct Model {
        std::vector<QByteArray> lines;
        qsizetype bodyStart = -1;  // index of the first line holding "\pard"
    };
    // The lines of the body as the filler writes them: the first from its "\pard" on, up
    // to the line whose closing brace ends the document; last: that line without the brace.
    struct Body {
        std::vector<QByteArray> lines;
        QByteArray last;
    };
    // One stretch of a line: literal bytes [start, start + length), then the value of pair
    // `pair` (none when -1), in upper case when `upper`.
    struct Piece {
        qsizetype start = 0, length = 0;
        int pair = -1;
        bool upper = false;
    };
    // A body line cut at its placeholders. Not clean: a stray "[" before a placeholder could
    // join with a value into another placeholder; such a line is filled by fillLine.
    struct LinePlan {
        bool clean = true;
        std::vector<Piece> pieces;
    };
    Model readModel() const;
    static Body bodyOf(const Model& m);
    bool begin(bool stream);
    void planLines();
    void appendPlanned(const QByteArray& line, const LinePlan& plan, QByteArray& out);
    const QByteArray& upperValue(size_t i);  // upperValues_[i], made on first use
    void writeStreamBody();
    void flushStream();
    QByteArray fillLine(const QByteArray& line);
    void writeBodyLine(const QByteArray& line, QByteArray& out);
    void appendToOutput(const QByteArray& bytes);  // to the run's buffer while one is open
    void clearPairs();
    qsizetype runLength(qsizetype i) const;

    std::vector<QByteArray> names_;       // placeholders, brackets included
    std::vector<QByteArray> values_;      // escaped values
    std::vector<QByteArray> upperValues_; // escaped values in upper case, where upperMade_
    std::vector<QString> rawValues_;      // the values as added
    std::vector<bool> upperMade_;
    std::vector<bool> plain_;             // added by AddPair (not AddLines)
    qsizetype cursor_ = -1;               // repetition cursor, -1 = none

    // BeginStream's run: the open output and what waits to be written to it, the body,
    // and the plans of its lines (lines, then last) for the placeholders planNames_.
    std::unique_ptr<QFile> stream_;
    QByteArray pending_;
    Body body_;
    bool planned_ = false;      // plans_ made for planNames_
    bool planUsable_ = false;   // every placeholder "[...]", none twice: the plans hold
    std::vector<QByteArray> planNames_;
    std::vector<LinePlan> plans_;
    // the pairs of the record written before, in a run
    struct Written {
        std::vector<QString> raw;
        std::vector<QByteArray> values, upper;
        std::vector<bool> upperMade, plain;
    } last_;
};

}  // namespace focuvia
