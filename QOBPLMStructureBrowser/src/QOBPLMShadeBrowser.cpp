// Shade collection: the walks, representation items and document children.
#include "QOBPLMShadeBrowser.h"

QOBPLMShadeBrowser& QOBPLMShadeBrowser::operator=(const QOBPLMShadeBrowser&) = default;
QOBPLMShadeBrowser& QOBPLMShadeBrowser::operator=(QOBPLMShadeBrowser&&) noexcept = default;
