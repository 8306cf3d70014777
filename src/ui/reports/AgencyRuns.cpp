/*
 * Takes each agency report from its first check to the finished output. The four agency reports
 * share one path: the settings are checked, the working month's data is verified, the operator
 * makes the choices, and an input is filled and passed to the report's builder. Each step can stop
 * the run by returning early. The payment statement skips both checks and opens its document at
 * the end. Builders run inside a common guard that turns storage and workbook errors into
 * messages.
 */
#include "ui/reports/AgencyRuns.h"

#include "core/DesktopDocument.h"

#include "applications/aid/Aid.h"
#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "reports/agency/AjpisReport.h"
#include "reports/agency/AnpisExport.h"
#include "reports/agency/BacauReport.h"
#include "reports/agency/F2201Export.h"
#include "reports/statement/PaymentStatement.h"
#include "reports/verify/Verify.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "safety/admin/Administration.h"
#include "ui/fields/FolderChooser.h"
#include "ui/periods/MonthPicker.h"
#include "ui/reports/PerSelectDialog.h"
#include "ui/reports/StatementSelectDialog.h"

#include <QDir>

namespace focuvia {

namespace {

QString workingMonthText(AppContext& ctx) { return months::workingMonth(ctx.settings); }

// Cancelling gives no value. Otherwise the reports write to what prepareReportFolder() returns,
// which need not be the folder the operator picked.
std::optional<QString> chooseReportFolder(AppContext& ctx) {
    auto chosen = chooseFolder(ctx.mainWindow, "Alegeti directorul unde punem Raportul", QString());
    if (!chosen) return std::nullopt;
    return agency::prepareReportFolder(ctx.op, *chosen);
}

}  // namespace

// Only these two error types are handled; any other exception passes through to the caller. A
// return inside body ends the body alone, not the function that called runGuarded().
void runGuarded(AppContext& ctx, const QString& title, const std::function<void()>& body) {
    try {
        body();
    } catch (const XlsxError& e) {
        // The error can arrive while the progress window is still up, so that is closed before the
        // message appears.
        ctx.op.progressHide();
        showError(ctx.op, title, e.message());
    } catch (const StorageError& e) {
        ctx.op.progressHide();
        showError(ctx.op, title, e.message());
    }
}

// The values are loaded again at each call, so a setting corrected after a refused report counts
// at the next attempt.
bool reportPreconditions(AppContext& ctx, const QString& title) {
    admin::AdministrationValues v;
    admin::loadAdministrationSettings(ctx.settings, v, ctx.workplace.homeFolder);
    return admin::checkReportPreconditions(workingMonthText(ctx), v, ctx.op, title);
}

bool verifiedBeforeReport(AppContext& ctx, const QString& title) {
    // goOn changes only when the check returns normally. An error shown by runGuarded() therefore
    // leaves it false and stops the report.
    bool goOn = false;
    runGuarded(ctx, title,
               [&] { goOn = verify::confirmBeforeReport(ctx.db, ctx.workplace, ctx.settings, ctx.op, title); });
    return goOn;
}

// The checks come before the dialogs, so the operator is not asked for a period and a folder for a
// report that cannot go ahead.
void runAjpisReport(AppContext& ctx) {
    if (!reportPreconditions(ctx, "Raport AJPIS")) return;
    if (!verifiedBeforeReport(ctx, "Raport AJPIS")) return;
    if (!agency::confirmCountyForAjpis(ctx.settings, ctx.op)) return;
    const auto period = selectReportPeriod(ctx.op, ctx.mainWindow);
    if (!period) return;
    const auto folder = chooseReportFolder(ctx);
    if (!folder) return;
    runGuarded(ctx, "Raport AJPIS", [&] {
        agency::AjpisInput in;
        in.monthText = workingMonthText(ctx);
        // The key is derived from the text read just above, so both describe the same month.
        in.monthKey = MonthKey(in.monthText);
        in.period = *period;
        in.reportFolder = *folder;
        in.brackets = aid::loadedBrackets();
        agency::buildAjpisPackage(ctx.db, ctx.workplace, ctx.settings, ctx.op, in);
    });
}

void runAjpisBacauReport(AppContext& ctx) {
    if (!reportPreconditions(ctx, "Raport AJPIS - BACAU")) return;
    if (!verifiedBeforeReport(ctx, "Raport AJPIS - BACAU")) return;
    const auto month = choosePaymentMonth(ctx, true, true);
    if (!month) return;
    const auto folder = chooseReportFolder(ctx);
    if (!folder) return;
    runGuarded(ctx, "Raport AJPIS", [&] {
        agency::BacauInput in;
        in.monthText = workingMonthText(ctx);
        in.monthKey = MonthKey(in.monthText);
        // The picked month arrives as text and the report takes a number, so "03" becomes 3. The
        // chosen month is separate from the working month held in monthText and monthKey.
        in.chosenMonth = month->month.toInt();
        in.chosenYear = month->year;
        in.reportFolder = *folder;
        agency::buildBacauPackage(ctx.db, ctx.workplace, ctx.settings, ctx.op, in);
    });
}

void runAnpisExport(AppContext& ctx) {
    if (!reportPreconditions(ctx, "Export ANPIS")) return;
    if (!verifiedBeforeReport(ctx, "Export ANPIS")) return;
    // The XML goes straight to the chosen folder, without the prepareReportFolder() step of the
    // two AJPIS reports.
    const auto folder = chooseFolder(ctx.mainWindow, "Alegeti directorul unde punem XML-ul", QString());
    if (!folder) return;
    runGuarded(ctx, "Export ANPIS", [&] {
        agency::AnpisInput in;
        in.monthText = workingMonthText(ctx);
        in.monthKey = MonthKey(in.monthText);
        in.folder = *folder;
        in.cu1 = aid::loadedBrackets().amount(1);
        agency::exportAnpisXml(ctx.db, ctx.workplace, ctx.settings, ctx.op, in);
    });
}

void runF2201Export(AppContext& ctx) {
    if (!reportPreconditions(ctx, "ANAF F2201")) return;
    if (!verifiedBeforeReport(ctx, "ANAF F2201")) return;
    runGuarded(ctx, "ANAF F2201", [&] {
        agency::exportF2201(ctx.db, ctx.workplace, ctx.settings.read("SETARI", "SIRUES"), ctx.op,
                            MonthKey(workingMonthText(ctx)), [&] {
                                return chooseFolder(ctx.mainWindow, "Alegeti directorul unde punem Raportul", QString())
                                    .value_or(QString());
                            });
    });
}

void runPaymentStatement(AppContext& ctx) {
    const int key = MonthKey(workingMonthText(ctx));
    runGuarded(ctx, "Situatie plati", [&] {
        // The row selection is inside the guard because it works with the database and its errors
        // must be shown too. Cancelling ends the body with no document built.
        const auto selection = selectStatementRows(ctx.db, ctx.workplace, ctx.settings, key, true, ctx.mainWindow);
        if (!selection) return;
        const QString path = statement::buildPaymentStatement(ctx.db, ctx.workplace, ctx.settings, key, *selection);
        ShowDocument(ctx.op, path, "Situatie plati", ctx.workplace.tempFolder);
    });
}

}  // namespace focuvia
