#pragma once

// The Russian texts the engine shows through its sinks. UTF-8.
namespace dw::text {

inline constexpr const char* Searching = "Поиск...";
inline constexpr const char* Analysing = "Анализ...";
inline constexpr const char* Files = "Файлов";
inline constexpr const char* Size = "Размер";
inline constexpr const char* SearchByMask = "Поиск файлов по маске...";
inline constexpr const char* SearchBySize = "Поиск файлов по размеру...";
inline constexpr const char* SearchDuplicates = "Поиск одинаковых файлов...";
inline constexpr const char* SearchOld = "Поиск старых файлов...";
inline constexpr const char* ProgramName = "Diskwright";
inline constexpr const char* SearchInterrupted = "Поиск прерван.";
inline constexpr const char* InterruptedNothingPrinted = "Прервано: списки неполные, результаты не выведены.";

inline constexpr const char* TempFilesMask = "Temp files\t*.tmp;*.old;*.bak;~*.*;*.chk";
inline constexpr const char* CppIntermediateMask = "C++ Intermediate files\t*.obj;*.pch;*.ncb;*.lic";

// Session file: the list being processed, the progress titles and the errors.
inline constexpr const char* SessionDuplicates = "Список одинаковых файлов";
inline constexpr const char* SessionBySize = "Список файлов найденых по размеру";
inline constexpr const char* SessionByMask = "Список файлов найденых по маске";
inline constexpr const char* SessionOld = "Список файлов найденых по дате";
inline constexpr const char* SavingResults = "Сохранение результатов...";
inline constexpr const char* LoadingResults = "Загрузка результатов...";
inline constexpr const char* CannotCreateFile = "Возникла ошибка при создании файла!";
inline constexpr const char* SessionDamaged = "Файл результатов повреждён.";
inline constexpr const char* SessionCannotRead = "Не удалось прочитать файл результатов.";
inline constexpr const char* SessionUnsafeLink =
    "Файл не сохранён: на его месте символическая ссылка чужого пользователя в общей папке.";

// The column titles of a results list, in column order.
inline constexpr const char* ColumnName = "Имя файла";
inline constexpr const char* ColumnPath = "Полный путь";
inline constexpr const char* ColumnSize = "Размер файла";
inline constexpr const char* ColumnSizeOnDisk = "Размер на диске";
inline constexpr const char* ColumnAccessed = "Открыт";
inline constexpr const char* ColumnType = "Описание";

// File operations.
inline constexpr const char* DeleteCaption = "Удаление...";
inline constexpr const char* DeleteConfirm =
    "Выбранные объекты буду безвозвратно удалены!\nВы действительно хотите удалить эти объекты (%d шт.)?";
// %d: the count, followed by the word in its Russian plural form (objectsWord).
inline constexpr const char* TrashConfirm = "Переместить в корзину %d %s?";
inline constexpr const char* TrashPhase = "Перемещение в корзину...";
// %s: the path.
inline constexpr const char* NoTrashQuestion =
    "Объект «%s» нельзя переместить в корзину: на его диске нет корзины.\nУдалить его безвозвратно?";
// After a terminal question: the letters it takes for yes and no (y and n are taken too).
inline constexpr const char* YesNoChoice = "[д/Н]";
inline constexpr const char* DeleteAllCopies = "Будут удалены все копии некоторых файлов. Продолжить?";
// A marked copy left alone, each followed by its path: it or every kept copy
// of its file is no longer what the search proved, or no kept copy is left.
inline constexpr const char* ChangedSinceSearch = "изменился после поиска, не тронут: ";
inline constexpr const char* NoKeptCopyLeft = "не осталось другой копии, не тронут: ";
// %s: the existing target.
inline constexpr const char* ReplaceQuestion = "Объект «%s» уже существует.\nЗаменить его?";
inline constexpr const char* CopyCaption = "Копирование...";
inline constexpr const char* MoveCaption = "Перемещение...";
// The same questions naming the size too; %b: the size (FormatSize).
inline constexpr const char* DeleteConfirmSized =
    "Выбранные объекты буду безвозвратно удалены!\nВы действительно хотите удалить эти объекты (%d шт., %b)?";
inline constexpr const char* TrashConfirmSized = "Переместить в корзину %d %s (%b)?";
inline constexpr const char* DeleteQuestion = "Удалить %d %s?";
inline constexpr const char* DeleteQuestionSized = "Удалить %d %s (%b)?";
// What an operation gave back; %b: the size.
inline constexpr const char* FreedBytes = "Освобождено: %b";
inline constexpr const char* TrashedBytes = "Место (%b) освободится, когда корзина будет очищена.";
// The counts of an operation's report; %d: the count.
inline constexpr const char* DeletedCount = "Удалено объектов: %d";
inline constexpr const char* TrashedCount = "Перемещено в корзину объектов: %d";
inline constexpr const char* MovedCount = "Перемещено объектов: %d";
inline constexpr const char* CompressCaption = "Сжатие...";
inline constexpr const char* CompressFile = "Сжатие файла...";

// Links in place of marked duplicates. The questions take the count (%d),
// "файл"/"файла"/"файлов" (filesWord, %s) and the bytes freed (second %s).
inline constexpr const char* HardLinkCaption = "Замена жёсткими ссылками...";
inline constexpr const char* ShareDataCaption = "Объединение данных...";
inline constexpr const char* HardLinkQuestion =
    "Заменить %d %s жёсткими ссылками на оставляемые копии?\n"
    "После этого имена каждой группы — один файл: правка через одно имя видна во всех, "
    "владелец, права и даты у всех — оставляемой копии.\nОсвободится: %s.";
inline constexpr const char* ShareDataQuestion =
    "Объединить данные %d %s с оставляемыми копиями?\n"
    "Каждый файл останется отдельным файлом со своими владельцем, правами и датами; "
    "общими станут только блоки данных, и правка одного файла другие не затронет.\nОсвободится: %s.";
// The reports: %d files, %s the bytes freed.
inline constexpr const char* HardLinkDone = "Заменено жёсткими ссылками: %d. Освобождено: %s.";
inline constexpr const char* ShareDataDone = "Объединены данные файлов: %d. Освобождено: %s.";
inline constexpr const char* AlreadyOneFile = "Уже были одним файлом с оставляемой копией: %d.";
inline constexpr const char* LinksLeftTitle = "Не тронуты:";
// Why a marked copy was left as it was, each followed by its path.
inline constexpr const char* KeptOnOtherFileSystem = "оставляемая копия на другой файловой системе, не тронут: ";
inline constexpr const char* LinkLimitReached = "у файла предельное число жёстких ссылок, не тронут: ";
inline constexpr const char* ReadOnlyFileSystem = "файловая система только для чтения, не тронут: ";
inline constexpr const char* LinkUnsupported = "файловая система этого не поддерживает, не тронут: ";
inline constexpr const char* LinkNotPermitted = "нет прав на изменение, не тронут: ";
// A hard link would give the copy's name the kept file's owner and rights.
inline constexpr const char* DifferentOwnersOrAccess = "разные владельцы или права, не тронут: ";
inline constexpr const char* LinkFailed = "не удалось, не тронут: ";
// Compression passes over files whose data blocks are shared; %d their number.
inline constexpr const char* SharedNotCompressed =
    "Файлы с общими блоками данных не сжаты (сжатие разорвало бы общие блоки): %d.";
// The terminal: an exclusion folder of the settings that meets the scope,
// followed by the folder; %s: the lists it leaves it out of.
inline constexpr const char* SettingsExclusionWhole =
    "исключено настройками программы, в этой папке не ищется (%s): ";
inline constexpr const char* SettingsExclusionInside = "исключено настройками программы (%s): ";

// Cleanup targets of the temporary-files page: the row names and descriptions.
inline constexpr const char* TempFilesRow = "Временные файлы";
inline constexpr const char* TempFilesDescription = "Папка содержит временные файлы программ";
inline constexpr const char* CacheRow = "Кэш приложений";
inline constexpr const char* CacheDescription = "Папка содержит кэш приложений";
inline constexpr const char* ThumbnailsRow = "Эскизы изображений";
inline constexpr const char* ThumbnailsDescription = "Папка содержит эскизы просмотренных изображений";
inline constexpr const char* RecentRow = "Recent Documents";
inline constexpr const char* RecentDescription = "Папка содеоржит ярлыки недавно открытых документов";

// System information: the captions of its fields.
inline constexpr const char* OsLabel = "Операционная система:";
inline constexpr const char* ProcessorLabel = "Процессор:";
inline constexpr const char* UsedLabel = "Занято:";
inline constexpr const char* FreeLabel = "Свободно:";
inline constexpr const char* CapacityLabel = "Емкость:";
inline constexpr const char* SectorsPerClusterLabel = "Секторов в кластере:";
inline constexpr const char* BytesPerSectorLabel = "Байт в секторе:";
inline constexpr const char* FreeClustersLabel = "Количество кластеров:";
inline constexpr const char* ClusterSizeLabel = "Минимальный размер файла:";

// Emptying the Trash; %d the number of items.
inline constexpr const char* EmptyTrashQuestion = "Удалить безвозвратно все объекты из корзины (%d шт.)?";
inline constexpr const char* TrashIsEmpty = "Корзина пуста.";

// "объект", "объекта" or "объектов" for a count.
inline const char* objectsWord(unsigned long long count)
{
    const unsigned long long lastTwo = count % 100, last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return "объектов";
    if (last == 1)
        return "объект";
    if (last >= 2 && last <= 4)
        return "объекта";
    return "объектов";
}

// "файл", "файла" or "файлов" for a count.
inline const char* filesWord(unsigned long long count)
{
    const unsigned long long lastTwo = count % 100, last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return "файлов";
    if (last == 1)
        return "файл";
    if (last >= 2 && last <= 4)
        return "файла";
    return "файлов";
}

// "байт" or "байта" after a count of bytes.
inline const char* bytesWord(unsigned long long count)
{
    const unsigned long long lastTwo = count % 100, last = count % 10;
    return (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) ? "байта" : "байт";
}

}  // namespace dw::text
