/*
 * Produces the remaining lists for the working month. Three of them are built as documents and
 * opened through showList(), which also reports storage and workbook errors. The DBF export
 * instead writes to a file the operator names and opens nothing.
 */
#include "ui/reports/ListsRuns.h"

#include "core/DesktopDocument.h"

#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "reports/lists/Lists.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "safety/admin/Administration.h"
#include "ui/periods/MonthPicker.h"

namespace focuvia {

namespace {

// The month is read from the settings at each use, so a list follows the working month current
// when it is built.
int workingKey(AppContext& ctx) { return MonthKey(months::workingMonth(ctx.settings)); }

// Builds a list and shows it; an error of the data layer or of the workbook is shown.
template <typename F>
void showList(AppContext& ctx, const QString& title, F&& build) {
    try {
        // build() runs inside the try block and before ShowDocument(), so a failed build gives a
        // message and no document is opened.
        ShowDocument(ctx.op, build(), title, ctx.workplace.tempFolder);
    } catch (const XlsxError& e) {
        showError(ctx.op, title, e.message());
    } catch (const StorageError& e) {
        showError(ctx.op, title, e.message());
    }
}

}  // namespace

void runPersonsAges(AppContext& ctx) {
    showList(ctx, "Lista persoanelor", [&] { return lists::buildPersonsAges(ctx.db, ctx.workplace, workingKey(ctx), {}); });
}

void runMembersSituation(AppContext& ctx) {
    showList(ctx, "Situatia membrilor",
             [&] { return lists::buildMembersSituation(ctx.db, ctx.workplace, workingKey(ctx), {}); });
}

void runRiskControl(AppContext& ctx) {
    const int county = admin::countyIndex(ctx.settings.read("SETARI", "JUDET"));
    // A negative index means the county setting matches no entry. Stopping here also keeps the two
    // counties() lookups below within range.
    if (county < 0) {
        ctx.op.message("Verificare date", "\rNu ati ales la Administrare Judetul!", BtnOK, KindError);
        return;
    }
    const auto month = choosePaymentMonth(ctx, false, true);
    if (!month) return;
    lists::ControlInput in;
    in.monthKey = workingKey(ctx);
    in.countyName = QString::fromLatin1(admin::counties()[size_t(county)].name);
    in.countyAbbreviation = QString::fromLatin1(admin::counties()[size_t(county)].abbreviation);
    in.locality = CleanText(ctx.settings.read("SETARI", "PRIMARIA"));
    // Month and year come from the picker, while monthKey above stays the working month; the two
    // may differ.
    in.month = month->month;
    in.year = month->year;
    showList(ctx, "Control bazat pe profilul de risc",
             [&] { return lists::buildRiskControl(ctx.db, ctx.workplace, in, {}); });
}

void runPersonsDbf(AppContext& ctx) {
    const QString file = ctx.op.pickSaveFile("Unde salvam DBF-ul?", "Fisier DBF (*.dbf)", QString());
    // An empty name means the operator gave no file, and nothing is exported.
    if (file.isEmpty()) return;
    try {
        lists::exportPersonsDbf(ctx.db, ctx.workplace, ctx.op, workingKey(ctx), file);
    } catch (const StorageError& e) {
        showError(ctx.op, "Creare DBF Persoane", e.message());
    }
}

}  // namespace focuvia
