#pragma once

#include "engine/settings/search_settings.h"
#include "ui/settings/prefs_sub_dlg.h"

#include <array>

class QCheckBox;
class QRadioButton;
class QSlider;

namespace dw::ui {

class CColourPicker;

// "Внешний вид": the eight list colours and the column fitting. A colour
// set to "По умолчанию" is stored as that colour's own default, the one a
// new user starts with; for the background and the plain texts that is the
// theme marker, so the lists follow the desktop theme.
class AppearancePage : public CSAPrefsSubDlg {
public:
    AppearancePage();
    ListAppearance appearance;

protected:
    void buildControls(QWidget* window) override;
    void commit() override;

private:
    std::array<CColourPicker*, 8> pickers_{};
    QCheckBox* autoArrange_ = nullptr;
};

// "Основные": how files are deleted, whether the search enters hidden files
// and folders, the search priority, the security level and whether searches
// keep what they learnt.
class GeneralPage : public CSAPrefsSubDlg {
public:
    GeneralPage();
    bool useSystemDiskOperations = true;
    bool removeToRecycleBin = true;
    int priority = 1;
    int securityLevel = 1;
    bool useCache = true;
    bool searchHidden = false;

    int widthNeeded(const QFont& font) const override;

protected:
    void buildControls(QWidget* window) override;
    void commit() override;

private:
    QCheckBox* systemDelete_ = nullptr;
    QCheckBox* recycleBin_ = nullptr;
    QCheckBox* searchHidden_ = nullptr;
    QSlider* priority_ = nullptr;
    QRadioButton* high_ = nullptr;
    QCheckBox* useCache_ = nullptr;
};

}  // namespace dw::ui
