#pragma once

#include "engine/search/file_entry.h"
#include "engine/settings/settings_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dw {

// The eight list colours and the column fitting flag of the "View" section.
// The background and the plain, hidden and archive texts follow the theme
// (kThemeColour) until the user picks a colour of their own.
struct ListAppearance {
    Colour bkColor = kThemeColour;
    Colour sysColor = 0x0000FF;
    Colour readOnlyColor = 0x0000FF;
    Colour hiddenColor = kThemeColour;
    Colour duplicatesColor = 0x8E8E8E;
    Colour defaultColor = kThemeColour;
    Colour compressedColor = 0xFF0000;
    Colour archiveColor = kThemeColour;
    bool autoArrange = true;
};

// The most days or months an age search may count back, wherever it is
// typed (preferences, command line).
inline constexpr int kMaxAgeCount = 100000;

// The largest ReadAgainWholeKb: 1 GiB, past which reading a group's files
// again whole costs as much as the proof.
inline constexpr int kMaxReadAgainWholeKb = 1 << 20;

// Every user preference, named after the stored value names.
struct SearchSettings {
    // FindDuplicates
    int fundDuplicatesMode = 1;  // 0 fast, 1 normal, 2 paranoid
    std::vector<std::string> duplicatesExcludeDirs;
    bool findDuplicateFolders = false;  // Folders: identical folders as folder rows
    // ReadAgainWholeKb: before a group is reported, its files of at most this
    // many KiB are read a second time whole, larger ones only their last
    // 64 KiB (a file written through a shared mapping keeps its size and times).
    int readAgainWholeKb = 1024;
    // Folders whose copies "mark copies" always keeps (KeepDir0, KeepDir1, ...).
    std::vector<std::string> keepInDirs;
    // FindEmpty
    bool findFiles = true;
    bool findEmptyFolders = false;  // FindFolders
    bool bySize = true;
    int lessThen = 1;            // 0 ">", 1 "<"
    std::uint32_t size = 1;      // units of 1000 bytes
    // FindMask
    std::vector<std::string> masks;  // "name\tpattern;pattern"
    std::vector<std::string> maskExcludeDirs;
    std::vector<std::string> patterns;  // derived: flattened, trimmed, sorted
    // FindOld
    bool byDays = false;
    int days = 0;
    int months = 1;
    std::vector<std::string> oldExcludeDirs;
    // View
    ListAppearance view;
    // Global
    bool useSystemDiskOperations = true;
    bool removeToRecycleBin = true;
    int priority = 1;            // 0 low, 1 normal, 2 high
    int securityLevel = 1;       // 1 high, 0 low
    bool useCache = true;        // keep fingerprints and proofs between searches
    bool searchHidden = false;   // the walk enters names beginning with a dot

    // Fills every field from the store with the defaults and first-run
    // additions, then rebuilds `patterns`.
    void load(SettingsStore& store);
    // Writes every field back (sections deleted first where the rules say so)
    // and rebuilds `patterns`.
    void save(SettingsStore& store);
    // Rebuilds `patterns` from `masks`.
    void rebuildPatterns();
};

// The patterns of one mask text (the part after the name's tab): split at ';'
// with double-quote quoting, trimmed, empty ones dropped.
std::vector<std::string> splitMaskPatterns(const std::string& text);

// Folders excluded from the duplicate search on a first run.
std::vector<std::string> firstRunDuplicateExclusions();

}  // namespace dw
