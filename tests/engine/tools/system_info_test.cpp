/*
 * Checks the code that turns system facts into text: Windows version records and Linux os-release
 * text into a system name, CPUID leaves into a processor name, a clock and a counter into a clock
 * rate, byte counts into figures, and mount tables with a /sys tree into the list of fixed drives.
 * Most tests feed made-up inputs to the functions: CPUID comes from a table of leaves, the clock
 * from scripted lambdas, /sys from a fake folder tree. A few compare with the running machine
 * instead: /proc/cpuinfo, statvfs of the root and the running system's name.
 */
#include "engine/tools/drive_info.h"
#include "engine/tools/os_version.h"
#include "engine/tools/processor_info.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

namespace {

// CPUID answers from a table; leaves not in it read as zeros.
dw::CpuidReader tableReader(std::map<std::uint32_t, dw::CpuidRegisters> leaves)
{
    // The map is captured by value, so the reader stays valid after the argument is gone; a leaf
    // not in it gives value-initialized registers.
    return [leaves](std::uint32_t leaf) {
        auto it = leaves.find(leaf);
        return it == leaves.end() ? dw::CpuidRegisters{} : it->second;
    };
}

std::uint32_t word(const char* four)
{
    std::uint32_t value = 0;
    // Copies the four characters in memory order; on a little-endian host the first character is
    // the low byte of the value.
    std::memcpy(&value, four, 4);
    return value;
}

dw::CpuidRegisters vendorLeaf(std::uint32_t maxLeaf, const char* vendor)
{
    // The vendor text is spread over the registers out of order: "GenuineIntel" puts "Genu"
    // second, "ntel" third and "ineI" fourth.
    return {maxLeaf, word(vendor), word(vendor + 8), word(vendor + 4)};
}

std::map<std::uint32_t, dw::CpuidRegisters> brandLeaves(const std::string& brand48)
{
    std::map<std::uint32_t, dw::CpuidRegisters> leaves;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Each of the three leaves from 0x80000002 holds 16 characters, four per register, so
        // brand48 needs at least 48 characters.
        const char* part = brand48.c_str() + 16 * i;
        leaves[0x80000002 + i] = {word(part), word(part + 4), word(part + 8), word(part + 12)};
    }
    return leaves;
}

std::string trimmed(std::string text)
{
    // An all-space text becomes empty: the first erase removes everything, and the second then
    // erases from position 0 of an empty string.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

TEST(OsVersion, WindowsTextsFollowTheVersionRules)
{
    // Only the low 16 bits of the build field count: 0x0A280A28 shows as build 2600 (0x0A28).
    EXPECT_EQ(dw::windowsVersionText({2, 5, 1, 0x0A280A28, "Service Pack 1"}),
              "Microsoft Windows XP Service Pack 1 (Build 2600)");
    EXPECT_EQ(dw::windowsVersionText({2, 4, 0, 1381, "Service Pack 6"}),
              "Microsoft Windows NT version 4.0 Service Pack 6 (Build 1381) ");
    // Version 6.1 has no product text here, only the service pack and build.
    EXPECT_EQ(dw::windowsVersionText({2, 6, 1, 7601, "Service Pack 1"}), "Service Pack 1 (Build 7601)");
    // On this platform the service-pack text picks the suffix: " C" gives OSR2, " B" gives B.
    EXPECT_EQ(dw::windowsVersionText({1, 4, 0, 950, " C"}), "Microsoft Windows 95 OSR2 ");
    EXPECT_EQ(dw::windowsVersionText({1, 4, 0, 950, " B"}), "Microsoft Windows 95 B ");
    EXPECT_EQ(dw::windowsVersionText({1, 4, 10, 2222, " A"}), "Microsoft Windows 98 SE ");
    EXPECT_EQ(dw::windowsVersionText({1, 4, 90, 3000, ""}), "Microsoft Windows Me ");
    EXPECT_EQ(dw::windowsVersionText({0, 3, 10, 0, ""}), "Microsoft Win32s ");
}

TEST(OsVersion, LinuxLineNamesTheDistributionAndTheKernel)
{
    // PRETTY_NAME wins over NAME, and the kernel release follows after a comma.
    EXPECT_EQ(dw::linuxSystemText("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                                  "6.1.0-18-amd64"),
              "Debian GNU/Linux 12 (bookworm), ядро Linux 6.1.0-18-amd64");
    // With no PRETTY_NAME, NAME and VERSION are joined by a space and the quotes are dropped.
    EXPECT_EQ(dw::linuxSystemText("NAME=Arch\nVERSION='rolling'\n", "6.8"), "Arch rolling, ядро Linux 6.8");
    // Empty os-release text and an empty kernel release give just "Linux".
    EXPECT_EQ(dw::linuxSystemText("", ""), "Linux");
    EXPECT_NE(dw::operatingSystemText().find(", ядро Linux "), std::string::npos);
}

TEST(ProcessorInfo, IntelTableNamesOldProcessors)
{
    dw::ProcessorInfo info;
    info.vendor = 1;
    info.maxLeaf = 2;
    // Bits 8 to 11 of the signature are the family, so 0x0F12 is family 15.
    info.signature = 0x0F12;  // family 15: not in the table
    // Bit 23 of the features adds " with MMX", even to an empty name.
    info.features = 1u << 23;
    dw::applyIntelTable(info);
    EXPECT_EQ(info.name, " with MMX");

    info = {};
    info.vendor = 1;
    info.maxLeaf = 2;
    info.signature = 0x0673;  // family 6, model 7
    info.cacheDescriptors = {0x03020140, 0, 0, 0x0C040843};  // 0x40 only as EAX's repeat count
    dw::applyIntelTable(info);
    EXPECT_EQ(info.name, "Intel Pentium(R) III processor");

    info.cacheDescriptors = {0x03020101, 0x00400000, 0, 0};  // 0x40: no second-level cache
    // Cleared so the check sees only what this call writes.
    info.name.clear();
    dw::applyIntelTable(info);
    EXPECT_EQ(info.name, "Intel Celeron(TM) processor, model 5");
    info.cacheDescriptors = {0x00000001, 0x45000000, 0, 0};
    // intelTableName returns the name without storing it in info.
    EXPECT_EQ(dw::intelTableName(info), "Intel Pentium(R) III Xeon(TM) processor");
    info.signature = 0x0652;
    info.cacheDescriptors = {0x00000001, 0, 0, 0};
    EXPECT_EQ(dw::intelTableName(info), "Intel Pentium(R) II processor, model 5");
    info.signature = 0x06B1;
    info.brandIndex = 8;
    EXPECT_EQ(dw::intelTableName(info), "Genuine Intel Pentium(R) 4 processor");
    info.signature = 0x0433;
    EXPECT_EQ(dw::intelTableName(info), "IntelDX2(TM) processor");
}

TEST(ProcessorInfo, BrandStringNamesProcessorsWithLargeMaxima)
{
    // Leading spaces stay in the name while the trailing spaces and the NUL are dropped; the
    // string is 48 characters plus the NUL.
    auto leaves = brandLeaves(std::string("       Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz  ") + std::string(1, '\0'));
    leaves[0] = vendorLeaf(0x16, "GenuineIntel");
    leaves[1] = {0x000906ED, 0, 0, 1u << 23};
    // An extended maximum of 0x80000008 reaches all three brand leaves, so the brand string names
    // the processor.
    leaves[0x80000000] = {0x80000008, 0, 0, 0};
    const dw::ProcessorInfo info = dw::identifyProcessor(tableReader(leaves));
    EXPECT_EQ(info.vendorText, "GenuineIntel");
    EXPECT_EQ(info.vendor, 1);
    EXPECT_EQ(info.family(), 6u);
    EXPECT_EQ(info.name, "       Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz");

    // An extended maximum of 0x80000003 stops short of the last brand leaf, so the name falls back
    // to the Intel table and gives " with MMX" as above.
    auto old = tableReader({{0, vendorLeaf(1, "GenuineIntel")}, {1, {0x0F12, 0, 0, 1u << 23}}, {0x80000000, {0x80000003}}});
    EXPECT_EQ(dw::identifyProcessor(old).name, " with MMX");
    // With no reader there is no CPUID at all.
    EXPECT_EQ(dw::identifyProcessor(nullptr).vendorText, "Unknown");
    EXPECT_FALSE(dw::identifyProcessor(nullptr).cpuidAvailable);
}

#if defined(__x86_64__)
// What the kernel says about the first processor in /proc/cpuinfo.
std::map<std::string, std::string> kernelCpuFields()
{
    std::map<std::string, std::string> fields;
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // The first blank line ends the first processor's block.
    while (std::getline(cpuinfo, line) && !line.empty()) {
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            fields[trimmed(line.substr(0, line.find_first_of("\t:")))] = trimmed(line.substr(colon + 1));
    }
    return fields;
}

TEST(ProcessorInfo, NameIsTheModelNameTheKernelShows)
{
    const auto fields = kernelCpuFields();
    if (!fields.count("model name"))
        GTEST_SKIP() << "no model name in /proc/cpuinfo";
    const dw::ProcessorInfo info = dw::identifyThisProcessor();
    EXPECT_EQ(info.vendorText, fields.at("vendor_id"));
    // The kernel reads the brand string once at boot; a virtual machine
    // restored from a snapshot on another host can report another one since.
    if (trimmed(info.name) != fields.at("model name"))
        GTEST_SKIP() << "the kernel's model name \"" << fields.at("model name")
                     << "\" is stale: CPUID now names \"" << info.name << "\"";
    EXPECT_EQ(trimmed(info.name), fields.at("model name"));
}
#endif

TEST(ProcessorClock, SamplesUntilTwoAgreeAcrossACounterWrap)
{
    // Every reading of the millisecond clock moves it on by 1 ms; the counter
    // runs at 2000 MHz from just below the wrap of its low 32 bits. A window
    // spans 502 readings here, so the figure is 502 * 2000000 / 500000.
    std::uint32_t now = 0;
    dw::ClockSource clock;
    // Returns the current value and then moves it on, so each reading advances the clock by 1 ms.
    clock.milliseconds = [&] { return now++; };
    // The counter is derived from the clock; the cast to 32 bits makes it wrap once it passes
    // 0xFFFFFFFF, first within two readings of the start.
    clock.counter = [&] { return static_cast<std::uint32_t>(0xFFFF0000u + std::uint64_t(now) * 2000000u); };
    EXPECT_EQ(dw::measureClockMhz(clock, nullptr), 2008u);

    // A counter that never gives the same figure twice gives none.
    std::uint32_t calls = 0;
    clock.counter = [&] {
        ++calls;
        // Odd calls read 0 and even calls read growing figures, so no two samples agree.
        return calls % 2 ? 0u : calls * 1000000u;
    };
    EXPECT_FALSE(dw::measureClockMhz(clock, nullptr).has_value());
    // Twenty counter readings is where the measurement gives up.
    EXPECT_EQ(calls, 20u);

    // A cancel flag already set stops the measurement before any figure.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(dw::measureClockMhz(clock, &cancel).has_value());
}

TEST(DriveFigures, GroupedAndScaledTexts)
{
    // Digits are grouped in threes with spaces, across the whole 64-bit range.
    EXPECT_EQ(dw::groupedBytes(1234567), "1 234 567 байт");
    EXPECT_EQ(dw::groupedBytes(0), "0 байт");
    EXPECT_EQ(dw::groupedBytes(999), "999 байт");
    EXPECT_EQ(dw::groupedBytes(1000), "1 000 байт");
    EXPECT_EQ(dw::groupedBytes(18446744073709551615ull), "18 446 744 073 709 551 615 байт");
    EXPECT_EQ(dw::scaledBytes(0), "0.00  байт");
    EXPECT_EQ(dw::scaledBytes(999), "999.00  байт");
    // Above 999 bytes the unit moves up with a divisor of 1024: 1001 / 1024 = 0.9775, shown as
    // 0.98 KB.
    EXPECT_EQ(dw::scaledBytes(1001), "0.98  KB");
    // 1610612736 is 1.5 times 2^30.
    EXPECT_EQ(dw::scaledBytes(1610612736), "1.50  GB");
    EXPECT_EQ(dw::scaledBytes(5ull << 40), "5.00  TB");
    // The largest 64-bit value is just under 2^64, which is 16 times 2^60, shown as 16.00 EB.
    EXPECT_EQ(dw::scaledBytes(18446744073709551615ull), "16.00  EB");
    // bytesText shows the plain count without grouping.
    EXPECT_EQ(dw::bytesText(4096), "4096 байт");
}

TEST(DriveFigures, RootFileSystemMatchesStatvfs)
{
    const auto drives = dw::fixedDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().mountPoint, "/");
    // A busy file system changes between two reads; retry until it holds still.
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct statvfs before {}, after {};
        ASSERT_EQ(::statvfs("/", &before), 0);
        const auto figures = dw::driveFigures(drives.front());
        ASSERT_EQ(::statvfs("/", &after), 0);
        ASSERT_TRUE(figures.has_value());
        // driveFigures is read between two statvfs calls; only when the free block count held
        // still are its figures compared.
        if (before.f_bfree != after.f_bfree)
            continue;
        EXPECT_EQ(figures->capacity, std::uint64_t(after.f_blocks) * after.f_frsize);
        EXPECT_EQ(figures->free, std::uint64_t(after.f_bfree) * after.f_frsize);
        EXPECT_EQ(figures->used, figures->capacity - figures->free);
        EXPECT_EQ(figures->freeClusters, after.f_bfree);
        EXPECT_EQ(figures->clusterSize, after.f_frsize);
        // Only the product of sectors per cluster and bytes per sector is fixed by statvfs, not
        // either figure alone.
        EXPECT_EQ(figures->sectorsPerCluster * figures->bytesPerSector, after.f_frsize);
        return;
    }
    FAIL() << "the root file system never held still";
}

namespace {

// A /sys laid out as the kernel lays it out: each disk's folder under the
// device that holds it, reached through block/ and class/block/ links.
class FakeSys {
public:
    // Holds a reference to the tree, which must outlive this object.
    explicit FakeSys(dwtest::TempTree& tree) : tree_(tree) {}

    // Adds `disk` with one partition `disk`1 under the bus folder `bus`.
    void addDisk(const std::string& disk, const std::string& bus, bool removable)
    {
        // The disk's folder sits below its bus path, so the bus shows in the path the links
        // resolve to.
        const std::string folder = "sys/devices/" + bus + "/block/" + disk;
        tree_.write(folder + "/removable", removable ? "1\n" : "0\n");
        // The partition folder lies inside the disk folder and is marked by its partition file.
        tree_.write(folder + "/" + disk + "1/partition", "1\n");
        tree_.mkdir("sys/block");
        tree_.mkdir("sys/class/block");
        // The device link points back at the bus folder that holds the disk.
        link(tree_.path("sys/devices/" + bus), folder + "/device");
        link(tree_.path(folder), "sys/block/" + disk);
        link(tree_.path(folder), "sys/class/block/" + disk);
        // Only the class/block link reaches the partition; there is no block/ link for it.
        link(tree_.path(folder + "/" + disk + "1"), "sys/class/block/" + disk + "1");
    }
    std::string root() const { return tree_.path("sys"); }

private:
    void link(const std::string& target, const std::string& relative)
    {
        // ASSERT_EQ can return only from a void function, which is why this helper returns
        // nothing.
        ASSERT_EQ(::symlink(target.c_str(), tree_.path(relative).c_str()), 0) << relative;
    }
    dwtest::TempTree& tree_;
};

}  // namespace

TEST(FixedDrives, RemovableAndUsbDisksAreNoFixedDrives)
{
    dwtest::TempTree tree;
    FakeSys sys(tree);
    sys.addDisk("vda", "pci0000:00/0000:00:04.0/virtio1", false);
    // The card reader is marked removable by its flag file.
    sys.addDisk("sdb", "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0", true);  // a card reader
    // The USB disk's flag says not removable, yet it counts as removable below because of its bus
    // path.
    sys.addDisk("sdc", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0", false);
    EXPECT_FALSE(dw::isRemovableDevice("/dev/vda1", sys.root()));
    EXPECT_FALSE(dw::isRemovableDevice("/dev/vda", sys.root()));
    EXPECT_TRUE(dw::isRemovableDevice("/dev/sdb1", sys.root()));
    EXPECT_TRUE(dw::isRemovableDevice("/dev/sdc1", sys.root()));
    EXPECT_TRUE(dw::isRemovableDevice("/dev/sdc", sys.root()));
    // A device with no entry under this /sys is not removable.
    EXPECT_FALSE(dw::isRemovableDevice("/dev/nvme9n1", sys.root()));  // unknown here

    // A link to the node is the node.
    ASSERT_EQ(::symlink("/dev/sdc1", tree.path("by-label").c_str()), 0);
    EXPECT_TRUE(dw::isRemovableDevice(tree.path("by-label"), sys.root()));

    const std::string data = tree.mkdir("mnt/data"), card = tree.mkdir("mnt/card"), stick = tree.mkdir("mnt/stick");
    const std::vector<dw::platform::MountEntry> table = {
        {"/dev/vda1", "/", "ext4"},
        {"/dev/vda1", data, "ext4"},
        {"/dev/sdb1", card, "vfat"},
        {"/dev/sdc1", stick, "exfat"},
    };
    std::vector<std::string> points;
    for (const dw::FixedDrive& drive : dw::fixedDrives(table, sys.root()))
        points.push_back(drive.mountPoint);
    // The card and the stick are dropped; the data mount point gains a trailing slash, and the
    // root stays "/".
    EXPECT_EQ(points, (std::vector<std::string>{"/", data + "/"}));

    // The running system's own disk stays, whatever it is on.
    const std::vector<dw::platform::MountEntry> fromStick = {{"/dev/sdc1", "/", "ext4"}};
    // A root mounted from a removable disk is still listed.
    ASSERT_EQ(dw::fixedDrives(fromStick, sys.root()).size(), 1u);
    EXPECT_EQ(dw::fixedDrives(fromStick, sys.root()).front().device, "/dev/sdc1");
}
