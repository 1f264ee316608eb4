#pragma once

// The Russian texts of the desktop program's windows. UTF-8; wrap with
// QString::fromUtf8 or the tr-free helper below.
#include <QString>

namespace dw::ui::text {

inline QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

inline constexpr const char* ProgramName = "Diskwright";

// Main window
inline constexpr const char* Search = "Поиск";
inline constexpr const char* Preferences = "Параметры";
inline constexpr const char* EmptyTrash = "Очистить корзину";
inline constexpr const char* Help = "Помощь";
inline constexpr const char* About = "О программе";
inline constexpr const char* NewSearch = "Новый поиск";
inline constexpr const char* LoadResults = "Загрузить результаты";
inline constexpr const char* SaveResults = "Сохранить результаты";
// After "Файл результатов повреждён."; %1: the tab titles of the lists read whole.
// %1 the file asked for.
inline constexpr const char* SessionMissing = "Файл результатов не найден:\n%1";
inline constexpr const char* DamagedSessionWholeLists =
    "До места повреждения целиком прочитаны списки: %1.\nЗагрузить их вместо текущих?";
inline constexpr const char* LoadWholeLists = "Загрузить";
inline constexpr const char* KeepCurrentLists = "Оставить текущие";
inline constexpr const char* TrayOpen = "Открыть";
inline constexpr const char* TrayExit = "Выход";

// Tabs
inline constexpr const char* TabByMask = "По маске";
inline constexpr const char* TabBySize = "По размеру";
inline constexpr const char* TabDuplicates = "Одинаковые";
inline constexpr const char* TabOld = "По дате";
inline constexpr const char* TabTempFiles = "Временные файлы";
inline constexpr const char* TabPrograms = "Установленные программы";
inline constexpr const char* TabSystemInfo = "Информация о системе";
// The size of a temporary-files row whose folders are still being walked.
inline constexpr const char* TempSizeCounting = "Подсчёт...";

// Progress windows
inline constexpr const char* Cancel = "Отмена";
inline constexpr const char* Background = "Фоновый";

// Statistics
inline constexpr const char* Statistics = "Статистика";
inline constexpr const char* StatDuplicates = "Одинаковых файлов";
inline constexpr const char* StatBySize = "Файлов по размеру";
inline constexpr const char* StatByMask = "Файлов по маске";
inline constexpr const char* StatOld = "Старых файлов";
inline constexpr const char* StatAnalysed = "Всего проанализировано";
inline constexpr const char* StatTime = "Время";
// Shown only when not zero.
inline constexpr const char* StatUnreadable = "Не удалось прочитать папок и файлов";
inline constexpr const char* StatProtected = "Скрыто уровнем безопасности";
inline constexpr const char* StatCancelled =
    "Поиск прерван: числа ниже говорят только о том, что было найдено до остановки.";
inline constexpr const char* StatEarlierProofs = "Групп одинаковых файлов по прежним поискам";
// The desktop notification of a search that ended out of sight.
inline constexpr const char* SearchFinishedNotice = "Поиск завершён";

// Search parameters
inline constexpr const char* SearchParameters = "Параметры поиска";
inline constexpr const char* FindDuplicates = "Одинаковые файлы";
inline constexpr const char* FindBySize = "Файлы по размеру";
inline constexpr const char* FindByMask = "Файлы по маске";
inline constexpr const char* FindOld = "Редко используемые файлы";
inline constexpr const char* Subfolders = "Искать в подкаталогах";

// Results page
inline constexpr const char* Copy = "Копировать";
inline constexpr const char* Move = "Переместить";
inline constexpr const char* Compress = "Сжать";
inline constexpr const char* Delete = "Удалить";
inline constexpr const char* MarkAll = "Отметить Все";
inline constexpr const char* ClearAll = "Очистить Все";
inline constexpr const char* Mark = "Отметить";
inline constexpr const char* Clear = "Очистить";
inline constexpr const char* Invert = "Инвертировать";
inline constexpr const char* FilterButton = "Фильтр...";
inline constexpr const char* RemoveFromList = "Удалить из списка";
inline constexpr const char* Refresh = "Обновить";
inline constexpr const char* TotalObjects = "Всего объектов:";
inline constexpr const char* Selected = "Выбрано:";
// "Открыть содержащую объект папку" when nothing answered; %1 the folder.
inline constexpr const char* NoFileManager =
    "Не удалось открыть папку «%1»: не найден ни файловый менеджер, ни программа, которая открывает папки.";
// "Параметры поиска": OK with no folder checked.
inline constexpr const char* NoFolderChecked = "Отметьте в дереве хотя бы одну папку, в которой искать.";
// After "Сжать", when some checked files stayed as they were; %1 a count.
inline constexpr const char* CompressedCount = "Сжато файлов: %1.";
inline constexpr const char* CompressUnsupported =
    "Не сжато файлов: %1 — их файловая система не поддерживает сжатие (сжимать файлы умеет btrfs).";
inline constexpr const char* CompressFailed = "Не удалось сжать файлов: %1 (нет доступа или файл изменился).";
// The duplicates page: %1 what deleting every copy but one of each file frees.
inline constexpr const char* SurplusCopies = "Удаление лишних копий освободит: %1";

// Results list: context menu (the column titles are in engine/texts.h)
inline constexpr const char* Open = "Открыть";
inline constexpr const char* OpenFolder = "Открыть содержащую объект папку";
inline constexpr const char* DeleteFolderContents = "Удалить содержимое папки";
inline constexpr const char* MarkAllCommand = "Отметить все";
inline constexpr const char* FilterCommand = "Фильтр";
inline constexpr const char* Export = "Сохранить в файл";
inline constexpr const char* Properties = "Свойства";
inline constexpr const char* MarkMenu = "Отметить";
inline constexpr const char* ListMenu = "Список";

// Common buttons
inline constexpr const char* Ok = "OK";
inline constexpr const char* CloseButton = "Закрыть";

// Help window; %1: the help file's path.
inline constexpr const char* HelpFileMissing = "Файл справки не найден: %1";

// Folder chooser
inline constexpr const char* FolderChooserCaption = "Выбор директории";
inline constexpr const char* CreateFolderQuestion = "Указанной директории не существует, хотите ее создать?";
// Followed by the folder that could not be created.
inline constexpr const char* CreateFolderFailed = "Возникла ошибка при создании директории ";
inline constexpr const char* YesButton = "&Да";
inline constexpr const char* NoButton = "&Нет";

// Filter dialog; '&' marks the Alt+letter key and is not shown.
inline constexpr const char* FilterCaption = "Фильтр";
inline constexpr const char* FilterMark = "О&тметить";
inline constexpr const char* FilterClear = "О&чистить";
inline constexpr const char* FilterRemove = "&Удалить из списка";
inline constexpr const char* FilterRemoveExcept = "Удалить из списка все за &исключением";
inline constexpr const char* FilterByFolder = "&Содержищиеся в каталоге";
inline constexpr const char* FilterChooseFolder = "...";
inline constexpr const char* FilterByMask = "По &маске";

// Column chooser
inline constexpr const char* ColumnChooserCaption = "Столбцы";

// File properties
inline constexpr const char* PropertiesOf = "Свойства: %1";
inline constexpr const char* PropName = "Имя:";
inline constexpr const char* PropFolder = "Папка:";
inline constexpr const char* PropType = "Тип:";
inline constexpr const char* PropLinkTarget = "Ссылается на:";
inline constexpr const char* PropSize = "Размер:";
inline constexpr const char* PropSizeOnDisk = "На диске:";
inline constexpr const char* PropAccessed = "Последний доступ:";
inline constexpr const char* PropModified = "Изменён:";
inline constexpr const char* PropOwner = "Владелец:";
inline constexpr const char* PropPermissions = "Права:";
inline constexpr const char* PropReadOnly = "Только чтение:";
inline constexpr const char* PropUnreadable = "Свойства объекта прочитать не удалось.";
// %1 the size text, %2 the exact byte count.
inline constexpr const char* PropBytes = "%1 (%2 байт)";
inline constexpr const char* PropByteCount = "%1 байт";
inline constexpr const char* PropYes = "Да";
inline constexpr const char* PropNo = "Нет";

// Results list commands
inline constexpr const char* MarkCopies = "Отметить копии";
// Which copy of each group stays unchecked.
inline constexpr const char* KeepFirstCopy = "Оставить первый в списке";
inline constexpr const char* KeepOldestCopy = "Оставить самый старый";
inline constexpr const char* KeepNewestCopy = "Оставить самый новый";
inline constexpr const char* KeepShortestCopy = "Оставить с самым коротким путём";
// Links in place of marked copies (duplicates page).
inline constexpr const char* HardLinkCommand = "Заменить жёсткими ссылками";
inline constexpr const char* ShareDataCommand = "Объединить данные";
inline constexpr const char* HardLinkAnswer = "Заменить";
inline constexpr const char* ShareDataAnswer = "Объединить";
inline constexpr const char* HardLinkTip =
    "Каждая отмеченная копия станет ещё одним именем неотмеченного файла своей группы: "
    "место освободится, пути останутся.";
inline constexpr const char* ShareDataTip =
    "Каждая отмеченная копия останется отдельным файлом, но её блоки данных станут общими "
    "с неотмеченным файлом группы (btrfs, XFS, bcachefs).";
// Why the command is off now.
inline constexpr const char* NothingToLinkTip =
    "Отметьте копии в группах, где остаётся хотя бы один неотмеченный файл.";
inline constexpr const char* NoHardLinksTip =
    "Файловая система отмеченных файлов не поддерживает жёсткие ссылки.";
inline constexpr const char* NoSharedDataTip =
    "Файловая система отмеченных файлов не умеет делить блоки данных между файлами "
    "(нужны btrfs, XFS или bcachefs).";
inline constexpr const char* EveryCopyMarked =
    "В группах отмечены все файлы: оставить нечего, ничего не сделано.";
// The tooltips of rows made links.
inline constexpr const char* HardLinkRowTip = "Жёсткая ссылка: это имя и оставленная копия — один файл.";
inline constexpr const char* SharedDataRowTip =
    "Общие блоки данных с оставленной копией; файл остаётся отдельным.";
inline constexpr const char* MoveToTrashButton = "Переместить в корзину";
inline constexpr const char* ReplaceButton = "Заменить";
inline constexpr const char* ReplaceAllButton = "Заменить все";
inline constexpr const char* SkipButton = "Пропустить";
inline constexpr const char* SkipAllButton = "Пропустить все";
inline constexpr const char* DeleteAllButton = "Удалить все";
inline constexpr const char* CheckedFilesGone = "Отмеченные файлы больше не существуют.";
// Followed by one line per copy, each starting with the engine's reason.
inline constexpr const char* CopiesHeldBack =
    "Некоторые копии не тронуты: их содержимое больше не совпадает с оставленной копией.";
inline constexpr const char* FilesHeldBack = "Некоторые файлы не тронуты: они изменились после поиска.";
inline constexpr const char* TextFileFilter = "Текстовый файл (*.txt)";
inline constexpr const char* AllFilesFilter = "Все файлы (*)";

// Preferences frame and pages
inline constexpr const char* PreferencesUntitled = "Untitled";
inline constexpr const char* ExcludeFolders = "Исключать директории";
inline constexpr const char* ListAdd = "Добавить";
inline constexpr const char* ListEdit = "Изменить";
inline constexpr const char* ListRemove = "Удалить";
inline constexpr const char* StripNewTip = "New Item";
inline constexpr const char* StripEditTip = "Edit Item";
inline constexpr const char* StripRemoveTip = "Remove Item";
// %1 the refused folder, %2 the listed entry that begins with it.
inline constexpr const char* ExcludeRefused = "Директория «%1» не добавлена: в списке уже есть «%2».";
inline constexpr const char* EnterWholeNumber = "Введите целое неотрицательное число.";
// %1, %2 the range.
inline constexpr const char* EnterNumberInRange = "Введите целое число от %1 до %2.";
// %1 the settings file.
inline constexpr const char* SettingsNotSaved = "Не удалось сохранить параметры в файл %1.\nПосле перезапуска программа вернётся к прежним параметрам.";
inline constexpr const char* MaskFilesLabel = "Маски файлов";
inline constexpr const char* MaskNameColumn = "Название маски";
inline constexpr const char* MaskColumn = "Маска";
inline constexpr const char* DuplicatesMode = "Режим поиска одинаковых файлов";
inline constexpr const char* ModeFast = "Быстрый";
inline constexpr const char* ModeNormal = "Нормальный";
inline constexpr const char* ModeParanoid = "Параноидальный";
inline constexpr const char* FindEmptyFiles = "Искать пустые файлы";
inline constexpr const char* FindEmptyFolders = "Искать пустые папки";
inline constexpr const char* KeepInFolders = "Всегда оставлять копии в папках («Отметить копии» их не отмечает)";
// OK refuses a kept folder that is not there: its copies would be marked. %1 the entry.
inline constexpr const char* KeepInFolderMissing =
    "Папка «%1» из списка оставляемых копий не найдена. Исправьте или удалите её.";
inline constexpr const char* KeepInNotFolder =
    "«%1» из списка оставляемых копий — не папка. Исправьте или удалите эту строку.";
inline constexpr const char* KeepInEmptyEntry = "В списке оставляемых копий есть пустая строка. Удалите её.";
inline constexpr const char* FindDuplicateFolders = "Искать одинаковые папки целиком";
// The row tooltip: the modification time the keep rules compare.
inline constexpr const char* RowModifiedTip = "Изменён: %1";
inline constexpr const char* FindBySizeOf = "Искать файлы размером";
inline constexpr const char* Kilobytes = "KB";
inline constexpr const char* OldFilesGroup = "Искать файлы не открывали";
inline constexpr const char* Last = "последние";
inline constexpr const char* DaysUnit = "дней";
inline constexpr const char* MonthsUnit = "месяцев";
inline constexpr const char* ListColours = "Цвета списка файлов";
inline constexpr const char* BkColorLabel = "Задний фон:";
inline constexpr const char* DefaultColorLabel = "Цвет по умолчанию:";
inline constexpr const char* DuplicatesColorLabel = "Одинаковые файлы:";
inline constexpr const char* SysColorLabel = "Системный файл:";
inline constexpr const char* HiddenColorLabel = "Скрытый файл:";
inline constexpr const char* ReadOnlyColorLabel = "Только для чтения:";
inline constexpr const char* ArchiveColorLabel = "Архивный:";
inline constexpr const char* CompressedColorLabel = "Сжатый:";
inline constexpr const char* AutoArrange = "Автоматическое выравнивание столбцов списка";
inline constexpr const char* SystemDelete = "Использовать системную функцию для удаления файлов и папок";
inline constexpr const char* RecycleBin = "Удалять в корзину";
inline constexpr const char* UseCache = "Запоминать отпечатки файлов между поисками";
inline constexpr const char* UseCacheNote =
    "Повторный поиск не читает файлы, не менявшиеся с прошлого раза;\nперед удалением копии всё равно сравниваются побайтно";
inline constexpr const char* SearchHidden = "Искать скрытые файлы и папки (имя начинается с точки)";
inline constexpr const char* Priority = "Приоритет";
inline constexpr const char* PriorityLow = "Низкий";
inline constexpr const char* PriorityNormal = "Нормальный";
inline constexpr const char* PriorityHigh = "Высокий";
inline constexpr const char* SecurityGroup = "Уровень безопасности";
inline constexpr const char* SecurityHigh = "Высокий";
inline constexpr const char* SecurityHighNote =
    "(программа не выводит в список результатов\nфайлы, удаление которых может повлиять на\nработоспособность системы)";
inline constexpr const char* SecurityLow = "Низкий";
inline constexpr const char* SecurityLowNote = "(пользователь сам решает какие файлы следует\nискать)";
inline constexpr const char* PageByMask = "По маске";
inline constexpr const char* PageDuplicates = "Одинаковые";
inline constexpr const char* PageBySize = "По размеру";
inline constexpr const char* PageOld = "По дате";
inline constexpr const char* PageAppearance = "Внешний вид";
inline constexpr const char* PageGeneral = "Основные";

// Mask dialog
inline constexpr const char* MaskCaption = "Маска";
inline constexpr const char* MaskName = "Название:";
inline constexpr const char* MaskPatterns = "Маски файлов:";

// Colour picker
inline constexpr const char* ColourDefault = "По умолчанию";
inline constexpr const char* ColourOther = "Другой...";

// Temporary-files page
inline constexpr const char* ColumnTitle = "Название";
inline constexpr const char* ColumnSize = "Размер";
inline constexpr const char* ColumnDescription = "Описание";
inline constexpr const char* DeleteContents = "Удалить Содержимое";

// Installed programs page; %1 the program's name.
inline constexpr const char* Uninstall = "Удалить программу";
inline constexpr const char* RemoveEntry = "Удалить ссылку из реестра";
inline constexpr const char* UninstallFailed =
    "При удалении '%1' произошла ошибка. Возможно, удаление уже было произведено.\n"
    "Хотите удалить '%1' из списка 'Установка и удаление программ'?";
// %1 the program's name, %2 the command that removes it.
inline constexpr const char* UninstallQuestion = "Удалить программу '%1'?\n\nБудет выполнена команда:\n%2";
// Added to the question: %1 the package manager's lines, one per package it removes.
inline constexpr const char* UninstallPlan = "\n\nБудут удалены пакеты (по данным менеджера пакетов):\n%1";
inline constexpr const char* UninstallPlanUnknown =
    "\n\nМенеджер пакетов не сообщил, какие пакеты будут удалены.";
inline constexpr const char* RemoveEntryQuestion =
    "Вы действительно хотите удалить '%1' из списка 'Установка и удаление программ'?";

// System information page (the field captions are in engine/texts.h)
inline constexpr const char* DrivesGroup = "Диски";
// Shown after the processor's name while its clock is being measured.
inline constexpr const char* Measuring = "(измерение частоты...)";

// Emptying the Trash (the question is in engine/texts.h); %1 a count.
inline constexpr const char* EmptyingTrash = "Очистка корзины...";
inline constexpr const char* TrashItemsLeft = "Не удалось удалить из корзины объектов: %1.";

// The space page: the folders of the last search by size, and their map.
inline constexpr const char* TabSpace = "Место на диске";
inline constexpr const char* SpaceBrowseFolder = "Обзор папки...";
inline constexpr const char* SpaceBrowseCaption = "Место на диске: выбор папки";
inline constexpr const char* SpaceMapping = "Подсчёт места...";
// Shown until a search or "Обзор папки..." fills the page.
inline constexpr const char* SpaceEmpty =
    "Здесь появятся папки последнего поиска по занимаемому месту. Чтобы посмотреть одну папку "
    "без поиска, нажмите «Обзор папки...».";
// %1 the size on disk, %2 the number of files, %3 the number of folders.
inline constexpr const char* SpaceSummary = "Всего: %1, файлов: %2, папок: %3";
inline constexpr const char* SpaceColumnName = "Папка";
inline constexpr const char* SpaceColumnSize = "Размер на диске";
inline constexpr const char* SpaceColumnShare = "Доля";
inline constexpr const char* SpaceColumnFiles = "Файлов";
inline constexpr const char* SpaceColumnNewest = "Последнее изменение";
// Apparent size in the size's tooltip; %1 the bytes as text.
inline constexpr const char* SpaceApparent = "Размер файлов: %1";
// Folders shown but not counted.
inline constexpr const char* SpaceOtherFileSystem = "другая файловая система";
inline constexpr const char* SpaceExcluded = "исключена";
inline constexpr const char* SpaceNotListed = "не прочитана";
// The kinds of files the map colours.
inline constexpr const char* SpaceKindOther = "Прочее";
inline constexpr const char* SpaceKindImages = "Изображения";
inline constexpr const char* SpaceKindVideo = "Видео";
inline constexpr const char* SpaceKindAudio = "Музыка и звук";
inline constexpr const char* SpaceKindDocuments = "Документы";
inline constexpr const char* SpaceKindArchives = "Архивы и образы";
inline constexpr const char* SpaceKindPrograms = "Программы и библиотеки";
inline constexpr const char* SpaceLegendCaption = "Цвет папки — файлы, которые занимают в ней больше всего места:";
inline constexpr const char* SpaceTrash = "Удалить в корзину";
inline constexpr const char* SpaceDelete = "Удалить";
inline constexpr const char* SpaceCancel = "Отмена";
// %1 the folder, %2 its size on disk.
inline constexpr const char* SpaceTrashQuestion =
    "Переместить в корзину папку «%1» со всем содержимым?\nМесто (%2) освободится, когда корзина будет очищена.";
inline constexpr const char* SpaceDeleteQuestion =
    "Безвозвратно удалить папку «%1» со всем содержимым?\nОсвободится: %2.";
// %1 the folder; %2 why it is not counted (one of the texts above).
inline constexpr const char* SpaceNotCounted =
    "Папка «%1» не входит в подсчёт (%2): её содержимое не просматривалось, и отсюда она не удаляется.";
inline constexpr const char* SpaceSystemFolder = "Папка «%1» — системная, программа её не удаляет.";
// The folder went, or is now something else: the map drops it / says so.
inline constexpr const char* SpaceFolderGone = "Папки «%1» больше нет.";
inline constexpr const char* SpaceFolderReplaced =
    "На месте папки «%1» теперь другая папка. Она не тронута; обновите карту, чтобы увидеть её.";
inline constexpr const char* SpaceFolderLeft = "Папка «%1» удалена не полностью: часть её содержимого осталась.";
// Nothing of the folder went: it no longer held what the question counted
// (the Trash takes a folder whole or not at all), or nothing could be deleted.
inline constexpr const char* SpaceFolderChanged =
    "Папка «%1» не тронута: пока шёл вопрос, её содержимое изменилось. Обновите карту, чтобы увидеть его.";
inline constexpr const char* SpaceFolderNotDeleted = "Папка «%1» не удалена: ничего из неё удалить не удалось.";

}  // namespace dw::ui::text
