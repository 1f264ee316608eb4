/*
 * Turns the command-line arguments into CliOptions and supplies the usage text. parseCommandLine
 * walks the arguments once, applying each option in order and stopping at the first problem, which
 * it leaves in `error` as a message ready to print. Numbers go through parseNumber and
 * --mark-copies rules through keepRuleNamed. A repeated value option overwrites the earlier value,
 * --exclude and --keep-in add to lists, and the four actions may repeat only as the same action.
 * Unless a tool option was seen, checkCombinations then refuses options that cannot go together or
 * need another.
 */
#include "cli/cli_options.h"

#include "engine/settings/search_settings.h"

#include <charconv>

namespace dw::cli {

namespace {

// The whole text must be the number: from_chars stops at the first non-digit, so "12k" leaves end
// short of the text's end and is refused. Empty text, a leading '+' or space, and for unsigned T a
// '-' (as in "-5") give an error, as does a value beyond T's range, for example "5000000000" for
// std::uint32_t.
template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Exact, case-sensitive names only; anything else, including the empty rule from "--mark-copies=",
// gives nullopt, which the caller reports.
std::optional<KeepRule> keepRuleNamed(const std::string& name)
{
    if (name == "first")
        return KeepRule::First;
    if (name == "oldest")
        return KeepRule::Oldest;
    if (name == "newest")
        return KeepRule::Newest;
    if (name == "shortest")
        return KeepRule::Shortest;
    return std::nullopt;
}

// Options that cannot go together or need another one.
bool checkCombinations(const CliOptions& options, std::string& error)
{
    // Only the first rule that fires is reported, in this order. The first rules on
    // --empty-folders and --duplicate-folders fire only when anyKind() is true and --size or
    // --duplicates is absent, so either flag with no kind at all passes. The missing-folder rule
    // comes last, so a run with no folder and a conflict reports the conflict; --help, --version
    // and --load-session need no folder.
    if (options.larger && options.smaller)
        error = "Параметры --larger и --smaller нельзя задавать вместе.";
    else if (options.days && options.months)
        error = "Параметры --days и --months нельзя задавать вместе.";
    else if (options.markCopies && options.markAll)
        error = "Параметры --mark-copies и --mark-all нельзя задавать вместе.";
    else if (options.emptyFolders && options.anyKind() && !options.size)
        error = "Параметр --empty-folders действует только с --size.";
    else if (options.duplicateFolders && options.anyKind() && !options.duplicates)
        error = "Параметр --duplicate-folders действует только с --duplicates.";
    else if (!options.keepIn.empty() && !options.markCopies)
        error = "Параметр --keep-in действует только с --mark-copies.";
    else if (options.dryRun && options.action == RowAction::None)
        error = "Параметр --dry-run нужен вместе с --trash, --delete, --hardlink или --reflink.";
    else if (options.depth && !options.space)
        error = "Параметр --depth нужен вместе с --space.";
    else if (options.space && (options.anyKind() || options.action != RowAction::None ||
                               options.markCopies || options.markAll || options.saveSession ||
                               options.loadSession || options.format == OutputFormat::Fdupes))
        error = "Параметр --space не сочетается с видами поиска, отметками, действиями, файлами "
                "результатов и форматом fdupes.";
    else if (options.nullSeparated && options.format != OutputFormat::Fdupes)
        error = "Параметр -0 действует только с --format fdupes.";
    else if (!options.help && !options.version && !options.loadSession && options.folders.empty())
        error = "Не указана папка для поиска.";
    // Success is judged by error being empty, so it must arrive empty; parseCommandLine returns at
    // every earlier error, so it does.
    return error.empty();
}

}  // namespace

std::string usageText()
{
    // Adjacent literals form one string, and the tools' own usage text is appended after the exit
    // codes.
    return "Использование: diskwright-cli [параметры] ПАПКА...\n"
           "       diskwright-cli --load-session ФАЙЛ [параметры]\n"
           "Ищет в папках одинаковые файлы, файлы по размеру, по маске и редко используемые.\n"
           "Без параметров поиска выполняются все четыре вида поиска.\n"
           "\n"
           "Виды поиска:\n"
           "  --duplicates          одинаковые файлы\n"
           "  --size                файлы по размеру\n"
           "  --mask                файлы по маске\n"
           "  --old                 редко используемые файлы\n"
           "\n"
           "Параметры:\n"
           "  --no-subfolders       не искать в подкаталогах\n"
           "  --hidden              искать и в скрытых файлах и папках (имя начинается\n"
           "                        с точки); без него они пропускаются\n"
           "  --mode РЕЖИМ          fast, normal или paranoid: длина сравниваемого начала файла\n"
           "  --duplicate-folders   показывать одинаковые папки целиком (одна строка на\n"
           "                        папку, без их файлов)\n"
           "  --empty               искать пустые файлы\n"
           "  --empty-folders       искать пустые папки (в которых нет ничего, кроме пустых\n"
           "                        папок); удаляются только папки, пустые в этот момент\n"
           "  --larger КБ           файлы больше КБ × 1000 байт\n"
           "  --smaller КБ          файлы меньше КБ × 1000 байт\n"
           "  --days N              не открывавшиеся N дней\n"
           "  --months N            не открывавшиеся N месяцев\n"
           "  --masks \"*.tmp;*.bak\" маски вместо заданных в настройках\n"
           "  --exclude ПАПКА       не искать в папке (можно повторять)\n"
           "  --security УРОВЕНЬ    high (системные файлы не показываются) или low\n"
           "  --no-cache            не пользоваться отпечатками и доказательствами прежних\n"
           "                        поисков и не запоминать новые (без него одинаковые\n"
           "                        файлы, не менявшиеся с прошлого поиска, не читаются\n"
           "                        снова; действия всё равно сравнивают их побайтно)\n"
           "  --settings ФАЙЛ       настройки из INI-файла вместо настроек программы\n"
           "  --format ФОРМАТ       text, fdupes или json; формат fdupes построчный: имя,\n"
           "                        содержащее перевод строки, разорвёт строку (см. -0)\n"
           "  -0, --null            в формате fdupes каждое имя заканчивается байтом NUL,\n"
           "                        каждая группа — ещё одним NUL\n"
           "  --save-session ФАЙЛ   сохранить найденное в файл результатов (.dwx)\n"
           "  --load-session ФАЙЛ   не искать, а показать списки из файла результатов\n"
           "                        (с текущими размерами и датами файлов)\n"
           "\n"
           "Карта занятого места (вместо поиска; учитываются --exclude и --no-subfolders):\n"
           "  --space               показать папки с размером на диске в байтах, самые\n"
           "                        большие первыми (размер<TAB>путь, как du -B1 -x);\n"
           "                        жёсткие ссылки считаются один раз, другие файловые\n"
           "                        системы и исключённые папки не учитываются;\n"
           "                        с --format json — всё дерево: размер на диске,\n"
           "                        размер данных, число файлов, последнее изменение\n"
           "  --depth N             только папки не глубже N уровней ниже указанной\n"
           "\n"
           "Отметки и действия (после поиска или --load-session; --save-session\n"
           "затем сохраняет то, что осталось; сообщения выводятся в stderr):\n"
           "  --mark-copies[=ПРАВИЛО]\n"
           "                        отметить все файлы каждой группы одинаковых, кроме\n"
           "                        одного: first — первого в списке (по умолчанию),\n"
           "                        oldest / newest — самого старого / нового по дате\n"
           "                        изменения (при равной дате — с более коротким\n"
           "                        путём, затем первый по имени), shortest — с самым\n"
           "                        коротким путём в символах (при равной длине —\n"
           "                        первый по имени)\n"
           "  --keep-in ПАПКА       с --mark-copies: файлы в этой папке не отмечаются, и\n"
           "                        правило выбирает оставляемый файл среди них, если\n"
           "                        в группе они есть (можно повторять; добавляется к\n"
           "                        папкам из настроек; папка должна существовать)\n"
           "  --mark-all            отметить все строки показываемых списков\n"
           "  --trash               переместить отмеченные объекты в корзину\n"
           "  --delete              удалить отмеченные объекты безвозвратно\n"
           "  --hardlink            заменить отмеченные копии одинаковых файлов жёсткими\n"
           "                        ссылками на неотмеченный файл группы: имена станут\n"
           "                        одним файлом (правка через одно видна во всех;\n"
           "                        владелец, права и даты — неотмеченного файла)\n"
           "  --reflink             объединить данные отмеченных копий с неотмеченным\n"
           "                        файлом группы (btrfs, XFS, bcachefs): файлы остаются\n"
           "                        отдельными, общими становятся только блоки данных;\n"
           "                        ядро сравнивает байты и отказывает, если они разные\n"
           "                        (обе операции: только в пределах одной файловой\n"
           "                        системы; учитываются лишь реально освобождённые байты)\n"
           "  --dry-run             только показать, что было бы сделано\n"
           "  --yes                 не спрашивать подтверждения (без терминала на входе\n"
           "                        без --yes ничего не удаляется)\n"
           "  --allow-all-copies    удалять и группы, в которых отмечены все копии\n"
           "                        (без него такие группы не трогаются)\n"
           "\n"
           "  --help                эта справка\n"
           "  --version             версия программы\n"
           "\n"
           "Коды завершения: 0 — успешно, 1 — папку или файл результатов не удалось прочитать,\n"
           "файл результатов не удалось записать или отмеченный объект не удалён (каждый\n"
           "назван в stderr), 2 — ошибка в параметрах.\n" +
           toolsUsageText();
}

// error must be empty on entry: it is checked after every option and by checkCombinations. Options
// and folders may come in any order, since each argument is handled on its own.
std::optional<CliOptions> parseCommandLine(const std::vector<std::string>& args, std::string& error)
{
    CliOptions options;
    // Set by "--": every later argument is taken as a folder, even one that begins with '-'.
    bool onlyFolders = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and anything not starting with '-' are folders; "-x" is taken as an option
        // and fails as unknown unless "--" came before it.
        if (onlyFolders || arg.empty() || arg[0] != '-' || arg == "-") {
            // "" would be taken as the working folder: searched, or cleaned, whole.
            if (arg.empty()) {
                error = "Указано пустое имя папки.";
                return std::nullopt;
            }
            options.folders.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFolders = true;
            continue;
        }
        // Consumes the next argument as this option's value by advancing i, so the loop skips it.
        // A value that starts with '-' is still taken: "--masks -x" sets the masks to "-x". Only a
        // missing next argument fails.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "Параметру " + arg + " нужно значение.";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A name "" would stand for the working folder (or no file at all).
        auto name = [&](std::string& out, const char* what) {
            if (!value(out))
                return false;
            // The value is already consumed; an empty one sets error, and the result reports
            // whether error stayed empty.
            if (out.empty())
                error = "Параметр " + arg + ": пустое имя " + what + ".";
            return error.empty();
        };
        // Generic over the target's type, so the range check comes from that type through
        // parseNumber.
        auto number = [&](auto& out) {
            std::string text;
            if (!value(text))
                return false;
            if (!parseNumber(text, out)) {
                error = "Параметр " + arg + ": \"" + text + "\" — не целое неотрицательное число.";
                return false;
            }
            return true;
        };
        std::string text;
        // --help and --version only set flags and parsing goes on, so "--help --bogus" still fails
        // as an unknown option.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--duplicates") {
            options.duplicates = true;
        } else if (arg == "--size") {
            options.size = true;
        } else if (arg == "--mask") {
            options.mask = true;
        } else if (arg == "--old") {
            options.old = true;
        } else if (arg == "--no-subfolders") {
            options.noSubfolders = true;
        } else if (arg == "--hidden") {
            options.hidden = true;
        } else if (arg == "--empty") {
            options.empty = true;
        } else if (arg == "--empty-folders") {
            options.emptyFolders = true;
        } else if (arg == "--duplicate-folders") {
            options.duplicateFolders = true;
        } else if (arg == "--mode") {
            if (!value(text))
                return std::nullopt;
            if (text == "fast")
                options.mode = 0;
            else if (text == "normal")
                options.mode = 1;
            else if (text == "paranoid")
                options.mode = 2;
            else {
                error = "Неизвестный режим \"" + text + "\": допустимы fast, normal, paranoid.";
                return std::nullopt;
            }
        } else if (arg == "--larger" || arg == "--smaller") {
            // Stored as given in kilobytes; parseNumber into std::uint32_t refuses anything above
            // 4294967295, so "--larger 4294967296" is an error.
            std::uint32_t kb = 0;
            if (!number(kb))
                return std::nullopt;
            (arg == "--larger" ? options.larger : options.smaller) = kb;
        } else if (arg == "--days" || arg == "--months") {
            unsigned count = 0;
            if (!number(count))
                return std::nullopt;
            // Values above kMaxAgeCount are refused before the narrowing cast to int below.
            if (count > static_cast<unsigned>(kMaxAgeCount)) {
                error = "Параметр " + arg + ": слишком большое значение.";
                return std::nullopt;
            }
            (arg == "--days" ? options.days : options.months) = static_cast<int>(count);
        } else if (arg == "--masks") {
            if (!value(text))
                return std::nullopt;
            // Taken verbatim; unlike folder and file names, an empty value is accepted here.
            options.masks = text;
        } else if (arg == "--space") {
            options.space = true;
        } else if (arg == "--depth") {
            unsigned depth = 0;
            if (!number(depth))
                return std::nullopt;
            // No limit of its own; checkCombinations refuses it without --space.
            options.depth = depth;
        } else if (arg == "--exclude") {
            if (!name(text, "папки"))
                return std::nullopt;
            options.excludes.push_back(text);
        } else if (arg == "--keep-in") {
            if (!name(text, "папки"))
                return std::nullopt;
            options.keepIn.push_back(text);
        } else if (arg == "--security") {
            if (!value(text))
                return std::nullopt;
            if (text == "high")
                options.securityLevel = 1;
            else if (text == "low")
                options.securityLevel = 0;
            else {
                error = "Неизвестный уровень безопасности \"" + text + "\": допустимы high, low.";
                return std::nullopt;
            }
        } else if (arg == "--no-cache") {
            options.noCache = true;
        } else if (arg == "--settings") {
            if (!name(text, "файла"))
                return std::nullopt;
            options.settingsFile = text;
        } else if (arg == "--format") {
            if (!value(text))
                return std::nullopt;
            if (text == "text")
                options.format = OutputFormat::Text;
            else if (text == "fdupes")
                options.format = OutputFormat::Fdupes;
            else if (text == "json")
                options.format = OutputFormat::Json;
            else {
                error = "Неизвестный формат \"" + text + "\": допустимы text, fdupes, json.";
                return std::nullopt;
            }
        } else if (arg == "-0" || arg == "--null") {
            options.nullSeparated = true;
        } else if (arg == "--mark-copies" || arg.rfind("--mark-copies=", 0) == 0) {
            // Both spellings land here, since rfind(..., 0) tests for a prefix. "--mark-copies" is
            // 13 characters, so any longer arg has '=' at index 13 and the rule starts at 14:
            // "--mark-copies=oldest" gives "oldest", and "--mark-copies=" gives "", which
            // keepRuleNamed refuses.
            const std::string rule = arg.size() > 13 ? arg.substr(14) : "first";
            options.markCopies = keepRuleNamed(rule);
            if (!options.markCopies) {
                error = "Неизвестное правило \"" + rule + "\": допустимы first, oldest, newest, shortest.";
                return std::nullopt;
            }
        } else if (arg == "--mark-all") {
            options.markAll = true;
        } else if (arg == "--trash" || arg == "--delete" || arg == "--hardlink" || arg == "--reflink") {
            const RowAction action = arg == "--trash"      ? RowAction::Trash
                                     : arg == "--delete"   ? RowAction::Delete
                                     : arg == "--hardlink" ? RowAction::HardLink
                                                           : RowAction::Reflink;
            // "--trash --trash" passes; "--trash --delete" is refused here, whichever comes first.
            if (options.action != RowAction::None && options.action != action) {
                error = "Параметры --trash, --delete, --hardlink и --reflink нельзя задавать вместе.";
                return std::nullopt;
            }
            options.action = action;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--yes") {
            options.assumeYes = true;
        } else if (arg == "--allow-all-copies") {
            options.allowAllCopies = true;
        } else if (arg == "--save-session" || arg == "--load-session") {
            if (!name(text, "файла"))
                return std::nullopt;
            (arg == "--save-session" ? options.saveSession : options.loadSession) = text;
        } else if (parseToolOption(arg, options.tools)) {
            // Tool options are tried only after every search option failed to match; continue
            // skips the error check at the end of the loop body.
            continue;
        } else {
            error = "Неизвестный параметр " + arg + ".";
            return std::nullopt;
        }
        // Any error recorded while handling this argument ends parsing here.
        if (!error.empty())
            return std::nullopt;
    }
    // With any tool option, checkCombinations is never reached, so its rules, including the one
    // asking for a folder, give way to the checks below.
    if (options.tools.any()) {
        // A tool runs instead of a search; only --clean-temp takes folders.
        if (options.anyKind() || options.loadSession || options.saveSession || options.markCopies ||
            options.markAll || options.action != RowAction::None) {
            error = "Инструменты нельзя сочетать с поиском, отметками и файлами результатов.";
            return std::nullopt;
        }
        // Comparing the two booleans catches both wrong cases at once: --clean-temp with no
        // folders (true == true) and folders without --clean-temp (false == false).
        if (options.tools.cleanTemp == options.folders.empty()) {
            error = options.tools.cleanTemp ? "Параметру --clean-temp нужны папки временных файлов."
                                            : "Папки указываются только с --clean-temp.";
            return std::nullopt;
        }
        return options;
    }
    // Only for a search, a loaded session or help or version; error holds the first conflict
    // found.
    if (!checkCombinations(options, error))
        return std::nullopt;
    return options;
}

}  // namespace dw::cli
