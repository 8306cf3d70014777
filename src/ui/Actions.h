// The program's operations that one window starts in another subsystem (the main
// window's buttons and menus, the register's document and report buttons), by name.
// Each subsystem's windows register their handlers in its register*Actions function;
// a window runs an operation with runAction, and an operation that is not there yet
// says so to the operator instead of doing nothing.
#pragma once

#include "ui/AppContext.h"

#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace focuvia::actions {

// Arguments by name: "nrcrt" (qint64) the application selected in the register, when any.
using Handler = std::function<QVariant(AppContext& ctx, const QVariantMap& args)>;

void registerAction(const QString& id, Handler handler);
bool hasAction(const QString& id);
// Runs the handler; when none is registered, tells the operator the function is not
// available yet and returns an invalid QVariant.
QVariant runAction(const QString& id, AppContext& ctx, const QVariantMap& args = {});

// Called once at start: every subsystem's registrations.
void registerAll();
void registerPeriodActions();     // ui/periods
void registerRegisterActions();   // ui/register
void registerDocumentActions();   // ui/documents
void registerReportActions();     // ui/reports
void registerSafetyActions();     // ui/safety
void registerServiceActions();    // ui/services

// Operation names.
inline constexpr const char* kPeriodsWindow = "periods.window";            // "Perioada"
inline constexpr const char* kRegisterWindow = "register.window";          // "Cereri"
inline constexpr const char* kEditApplication = "register.editApplication";  // args "nrcrt": the editor on it
inline constexpr const char* kRecalculate = "admin.recalculate";           // "&Recalculeaza cererile"
inline constexpr const char* kEditModels = "admin.editModels";             // "Modifica modele de listare"; args "model"
inline constexpr const char* kReportAjpis = "reports.ajpis";
inline constexpr const char* kReportAjpisBacau = "reports.ajpisBacau";
inline constexpr const char* kExportAnpisXml = "reports.anpisXml";
inline constexpr const char* kSuppliersAjpis = "reports.suppliersAjpis";
inline constexpr const char* kSuppliersEon = "reports.suppliersEon";
inline constexpr const char* kTreasury = "reports.treasury";
inline constexpr const char* kPersonsAges = "reports.personsAges";
inline constexpr const char* kMembersSituation = "reports.membersSituation";
inline constexpr const char* kRiskControl = "reports.riskControl";
inline constexpr const char* kF2201 = "reports.f2201";
inline constexpr const char* kVerifyMonth = "reports.verifyMonth";  // "Verificare date luna"
inline constexpr const char* kPaymentStatement = "reports.paymentStatement";  // register "Stat de plata"
inline constexpr const char* kPersonsDbf = "reports.personsDbf";              // register "Export DBF persoane"
inline constexpr const char* kNumberDispositions = "documents.numberDispositions";
inline constexpr const char* kNumberDates = "documents.numberDates";
inline constexpr const char* kDispositionsSeparate = "documents.dispositionsSeparate";
inline constexpr const char* kDispositionSingle = "documents.dispositionSingle";
inline constexpr const char* kApplicationForm = "documents.applicationForm";  // args "nrcrt", "short" (bool)
inline constexpr const char* kSocialInquiry = "documents.socialInquiry";      // args "nrcrt"
inline constexpr const char* kReferats = "documents.referats";
inline constexpr const char* kCopyMonth = "periods.copyMonth";                // register "Adau&ga cereri din alta luna"
inline constexpr const char* kImportMenu = "periods.import";                  // args "kind": "VMG" | "ASF"
inline constexpr const char* kBackupWindow = "safety.backupWindow";          // returns true when data were restored
inline constexpr const char* kSaveAtClosing = "safety.saveAtClosing";
inline constexpr const char* kRemoteBackup = "safety.remoteBackup";          // args "archive"
inline constexpr const char* kSuggestions = "services.suggestions";

}  // namespace focuvia::actions
