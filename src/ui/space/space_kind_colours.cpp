/*
 * Maps each file kind to its map colour and its legend name through two switches. Other, and any
 * value the switches do not list, falls through to the shared default after the switch.
 */
#include "ui/space/space_kind_colours.h"

#include "ui/controls/ui_texts.h"

namespace dw::ui {

QColor spaceKindColour(dw::SpaceFileKind kind)
{
    switch (kind) {
    case dw::SpaceFileKind::Images:
        return QColor(0x8f, 0xc9, 0x6b);
    case dw::SpaceFileKind::Video:
        return QColor(0xe9, 0x8a, 0x7a);
    case dw::SpaceFileKind::Audio:
        return QColor(0xc3, 0x9b, 0xe0);
    case dw::SpaceFileKind::Documents:
        return QColor(0x86, 0xb4, 0xe8);
    case dw::SpaceFileKind::Archives:
        return QColor(0xe8, 0xc2, 0x6a);
    case dw::SpaceFileKind::Programs:
        return QColor(0x74, 0xcc, 0xc4);
    case dw::SpaceFileKind::Other:
        break;
    }
    // Keeping the default outside the switch gives the function a return value for every input.
    return QColor(0xc4, 0xc4, 0xbc);
}

QString spaceKindName(dw::SpaceFileKind kind)
{
    switch (kind) {
    case dw::SpaceFileKind::Images:
        return text::qs(text::SpaceKindImages);
    case dw::SpaceFileKind::Video:
        return text::qs(text::SpaceKindVideo);
    case dw::SpaceFileKind::Audio:
        return text::qs(text::SpaceKindAudio);
    case dw::SpaceFileKind::Documents:
        return text::qs(text::SpaceKindDocuments);
    case dw::SpaceFileKind::Archives:
        return text::qs(text::SpaceKindArchives);
    case dw::SpaceFileKind::Programs:
        return text::qs(text::SpaceKindPrograms);
    case dw::SpaceFileKind::Other:
        break;
    }
    // The legend's fallback name, used for the same kinds that get the default colour.
    return text::qs(text::SpaceKindOther);
}

}  // namespace dw::ui
