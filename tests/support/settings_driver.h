#pragma once

#include "support/app_harness.h"

#include <QString>

// The settings screen as a person uses it: a page that scrolls, fields to type
// in. The actions return whether they got through, for the test to check.
namespace settings {
// Scrolls the page until the item is inside the window, as a person would.
void scrollTo(QQuickItem* item);
// Waits for the page to settle, scrolls to the named item and clicks its centre.
[[nodiscard]] bool click(AppHarness& h, const char* name);
// Focuses the named field and types the text key by key.
[[nodiscard]] bool type(AppHarness& h, const char* field, const QString& text);
}  // namespace settings
