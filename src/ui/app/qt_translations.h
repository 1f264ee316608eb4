#pragma once

namespace dw::ui {

// Installs Qt's own Russian texts (the standard buttons and dialogs: "Отмена",
// "Открыть", ...) from Qt's translations folder, once per process. Returns
// false, and leaves Qt's English texts, when qtbase_ru is not installed.
bool installQtTranslations();

}  // namespace dw::ui
