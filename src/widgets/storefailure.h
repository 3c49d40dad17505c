#pragma once

#include "storeresult.h"

// The one place where a window tells the user why a store call gave no result. A conflict with
// another workstation and a refusal are warnings in the store's own words; a failure is an error,
// after `lead` ("Не удалось удалить статью: ") when the window names what failed.
void showStoreError(const StoreError &error, const QString &lead = {});

// Shows the failure of a result; true when there was one.
template <typename T>
bool showIfFailed(const StoreResult<T> &result, const QString &lead = {})
{
    if (result.ok())
        return false;
    showStoreError(result.error(), lead);
    return true;
}
