// A pseudonymised copy of a data folder, for support, tests and sample data.
//
// Every name, personal code (CNP), address, client code, consumption-place code (POD),
// reason and change-log text is replaced; incomes, amounts, statuses, dates and counts
// are kept, so the copy computes, reports and fails as the original does. The same
// person is the same synthetic person everywhere (applicant, holder, member, other
// months, the change log). The replacements are keyed by a seed: the same seed gives the
// same copy, and without the seed nobody can tell which synthetic value an original code
// would get. A synthetic CNP keeps the sex digit, the birth date and the county of the
// original (with `strong`, the birth date moves within its year and the county changes),
// so in a small commune the copy can still point to a person: it is pseudonymised, not
// anonymous.
//
// Only the office's tables (Cereri, Oameni, Log and its yearly archives), the shared settings file and the month
// list go into the copy, read through the table engine so that deleted rows stay behind;
// the document models are the program's own. Other files are listed as left out.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace focuvia::anonymize {

struct Options {
    QByteArray seed;      // any bytes; the same seed gives the same copy
    bool strong = false;  // also move birth dates within their year and change counties
};

struct Outcome {
    qint64 applications = 0;  // rows of Cereri copied
    qint64 members = 0;       // rows of Oameni copied
    qint64 logEntries = 0;    // rows of the change log copied
    qint64 persons = 0;       // distinct personal codes replaced
    QStringList leftOut;      // files of the data folder not copied
};

// The replacements, built in two steps: every original value is noted first, then each
// kind is given its synthetic values in sorted order, so that no two originals share one
// and no synthetic value is any original of its kind.
class Pseudonyms {
public:
    explicit Pseudonyms(const Options& options);

    void noteName(const QString& name);
    void noteCnp(const QString& cnp);
    void noteCode(const QString& code);        // client codes and PODs
    void noteAddress(const QString& address);
    void noteReason(const QString& reason);
    void noteOperator(const QString& text);    // "computer - user" of the change log
    void assign();

    // The synthetic value of a noted original; the empty text stays empty.
    QString name(const QString& original) const;
    QString cnp(const QString& original) const;
    QString code(const QString& original) const;
    QString address(const QString& original) const;
    QString reason(const QString& original) const;
    QString operatorText(const QString& original) const;
    // A free text (a change-log entry): every noted name and every 13-digit run
    // replaced. Runs of digits are noted with noteCnp from the same text first.
    QString text(const QString& original) const;
    // The 13-digit runs of a text, to be noted before assign().
    static QStringList digitRuns(const QString& text);

    qint64 personCount() const { return cnps_.size(); }
    // Every original of a kind with its replacement.
    const QHash<QString, QString>& nameMap() const { return names_; }
    const QHash<QString, QString>& cnpMap() const { return cnps_; }
    const QHash<QString, QString>& codeMap() const { return codes_; }
    const QHash<QString, QString>& addressMap() const { return addresses_; }
    const QHash<QString, QString>& reasonMap() const { return reasons_; }

private:
    quint64 hash(const char* domain, const QString& value, quint32 attempt = 0) const;
    QString makeName(const QString& original, quint32 attempt) const;
    QString makeCnp(const QString& original, quint32 attempt) const;
    QString makeCode(const QString& original, quint32 attempt) const;

    Options options_;
    QByteArray key_;  // the hashes' key, made from the seed
    struct CnpMemo {
        QString original;
        quint32 tier = ~0u;
        QString prefix;           // sex, birth date and county of the tier
        int base = 0;             // first serial tried
        bool controlRight = false;
    };
    mutable CnpMemo cnpMemo_;     // makeCnp's work for the last code and tier
    QSet<QString> seenNames_, seenCnps_, seenCodes_, seenAddresses_, seenReasons_, seenOperators_;
    QHash<QString, QString> names_, cnps_, codes_, addresses_, reasons_, operators_;
    QStringList namesByLength_;  // noted names, longest first, for text()
};

// Writes the pseudonymised copy of sourceFolder into targetFolder, which must not exist
// or be empty, and must lie outside the source. writeModels writes the program's own
// document models into the copy. Throws StorageError with the reason.
Outcome anonymizeFolder(const QString& sourceFolder, const QString& targetFolder, const Options& options,
                        const std::function<void(const QString& folder)>& writeModels = {});

}  // namespace focuvia::anonymize
