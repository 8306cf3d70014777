// The bracket table and the supplement amounts in the shared settings file.
#include "applications/aid/Aid.h"

#include "applications/fields/NumericRules.h"
#include "core/Settings.h"

#include <cmath>

namespace focuvia::aid {

namespace {

// Moves the bracket table between the settings section SETARI and memory, and owns the one table
// the program shares. Reading passes this marker as the fallback value, which tells an absent key
// from one stored with an empty text. reloadBrackets loads over the shared table in place, so keys
// missing from the file keep their previous values, not the defaults.
const QString kAbsent = QStringLiteral("\x01\x02absent");

}  // namespace

void loadBracketTable(const Settings& settings, BracketTable& table) {
    for (int r = 1; r <= kBracketRows; ++r) {
        const QString lim = settings.read("SETARI", "Lim" + QString::number(r), kAbsent);
        if (lim != kAbsent) table.setLimitText(r, lim);
        const QString cu = settings.read("SETARI", "Cu" + QString::number(r), kAbsent);
        if (cu != kAbsent) table.setAmountText(r, cu);
    }
    auto supplement = [&](const char* key, qint64& field) {
        const QString t = settings.read("SETARI", key, kAbsent);
        if (t == kAbsent) return;
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        // A text that is no finite number leaves the field untouched, unlike limits and amounts,
        // whose setters take the text as it is.
        if (ok && std::isfinite(v)) field = cutToWhole(v);
    };
    supplement("IndL", table.indL);
    supplement("IndG", table.indG);
    supplement("IndT", table.indT);
    supplement("IndE", table.indE);
    supplement("IndE2", table.indE2);
}

bool saveBracketTable(const Settings& settings, const BracketTable& table) {
    bool ok = true;
    for (int r = 1; r <= kBracketRows; ++r) {
        // The write stands left of && so that it runs even after an earlier one failed; ok then
        // stays false to the end.
        ok = settings.writeNumber("SETARI", "Lim" + QString::number(r), table.limit(r)) && ok;
        ok = settings.writeNumber("SETARI", "Cu" + QString::number(r), fields::numericFValue(table.amountText(r))) &&
             ok;
    }
    ok = settings.writeNumber("SETARI", "IndL", double(table.indL)) && ok;
    ok = settings.writeNumber("SETARI", "IndG", double(table.indG)) && ok;
    ok = settings.writeNumber("SETARI", "IndT", double(table.indT)) && ok;
    ok = settings.writeNumber("SETARI", "IndE", double(table.indE)) && ok;
    ok = settings.writeNumber("SETARI", "IndE2", double(table.indE2)) && ok;
    return ok;
}

BracketTable& loadedBrackets() {
    // Built with the defaults on the first call and handed out by reference, so a later reload
    // shows through references already held.
    static BracketTable table;
    return table;
}

void reloadBrackets(const Settings& settings) { loadBracketTable(settings, loadedBrackets()); }

}  // namespace focuvia::aid
