/*
 * Shows a store error by its kind: nothing for Ok, a warning for Conflict or Refused, and an error
 * after lead for Failed.
 */
#include "storefailure.h"

#include "services.h"

void showStoreError(const StoreError &error, const QString &lead)
{
    switch (error.kind()) {
    case StoreStatus::Ok:
        return;
    case StoreStatus::Conflict:
    case StoreStatus::Refused:
        Messages::warning(error.text());
        return;
    case StoreStatus::Failed:
        Messages::error(lead + error.text());
        return;
    }
}
