// Copying applications between months: "Adau&ga cereri din alta luna" carries the
// applications of a chosen month that were not stopped or rejected into the working month,
// with their members and new identifiers, one month less of aid; "Sterge cereri din alta
// luna" removes from the working month the applicants that also have an application in the
// chosen month.
//
// The copy is checked whole before anything is written (an applicant already in the
// working month refuses it all); the applications and then their members go in as one
// statement each, and when the members cannot be stored the copied applications are taken
// back, so an error never leaves half a copy behind.
#pragma once

#include "applications/register/RegisterEnv.h"

#include <QString>
#include <functional>

namespace focuvia::copy {

struct CopyOutcome {
    bool copied = false;  // the rows went in
    int applications = 0;
    int members = 0;
    int duplicates = 0;   // applicants already in the working month (nothing copied)
};

// CopyFromMonth with the month already chosen (sourceKey; 1 and 2 are the imported
// households) and its text for the log entry. The refusal, the errors and the progress go
// through env.op. A storage error is reported with its own text and leaves the tables as
// they were.
// beforeMembers runs between the two final inserts (tests put a failure there).
CopyOutcome copyFromMonth(reg::RegisterEnv& env, int sourceKey, const QString& sourceText,
                          const std::function<void()>& beforeMembers = {});

// DeleteAlsoInMonth with the month chosen. Returns the number of applications deleted, or
// -1 when a storage error stopped it (reported).
int deleteAlsoInMonth(reg::RegisterEnv& env, int chosenKey, const QString& chosenText);

inline constexpr const char* kCopyPickerCaption = "Adaugare cereri din luna";
inline constexpr const char* kDeletePickerCaption = "Sterge cereri din luna";

}  // namespace focuvia::copy
