#include "engine/search/fingerprint_cache.h"

#include "engine/search/proof_context.h"

#include <algorithm>
#include <map>

// What the cache keeps of byte proofs: which files an earlier search proved
// byte-identical, in which boot and through which mount, and when that may
// be believed again.

namespace dw {

bool FingerprintCache::earlierProof(const std::vector<const FileEntry*>& set,
                                    std::vector<std::vector<std::size_t>>& groups) const
{
    groups.clear();
    std::uint32_t proof = 0;
    std::map<std::uint32_t, std::vector<std::size_t>> byKin;
    for (std::size_t p = 0; p < set.size(); ++p) {
        const Known* record = valid(*set[p]);
        if (!record || record->proof == 0 || (proof != 0 && record->proof != proof))
            return false;
        proof = record->proof;
        if (record->kin != 0)
            byKin[record->kin].push_back(p);
    }
    // The whole set the proof settled, no file more or less.
    if (proof == 0 || set.size() != loadedProofs_[proof - 1])
        return false;
    for (auto& [kin, positions] : byKin) {
        if (positions.size() < 2)
            return false;
        groups.push_back(std::move(positions));
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    std::vector<std::string> contexts;
    for (const FileEntry* file : set) {
        const std::string* context = knownContext(*valid(*file));
        if (!context)
            return false;
        contexts.push_back(*context);
    }
    if (!carriedProofHolds(set, groups, contexts, bootId_)) {
        groups.clear();
        return false;
    }
    return true;
}

const std::string* FingerprintCache::knownContext(const Known& known) const
{
    const auto position = static_cast<std::uint32_t>(&known - known_.data());
    const auto at = std::lower_bound(knownContexts_.begin(), knownContexts_.end(), position,
                                     [](const auto& context, std::uint32_t p) { return context.first < p; });
    if (at == knownContexts_.end() || at->first != position || at->second == 0 || at->second > contexts_.size())
        return nullptr;
    return &contexts_[at->second - 1];
}

std::uint32_t FingerprintCache::contextIndex(const std::string& context)
{
    auto found = std::find(contexts_.begin(), contexts_.end(), context);
    if (found == contexts_.end())
        found = contexts_.insert(contexts_.end(), context);
    return static_cast<std::uint32_t>(found - contexts_.begin()) + 1;
}

void FingerprintCache::recordProof(const std::vector<const FileEntry*>& set,
                                   const std::vector<std::vector<std::size_t>>& groups)
{
    // Each file's proof and kin fields, in this run's records or in a
    // confirmed loaded one.
    std::vector<std::pair<std::uint32_t*, std::uint32_t*>> records;
    for (const FileEntry* file : set) {
        if (Fresh* record = fresh(*file)) {
            if (record->size != file->size || record->modifyNs != file->modifyNs ||
                record->changeNs != file->changeNs)
                return;
            records.emplace_back(&record->proof, &record->kin);
        } else if (Known* known = confirmed(*file)) {
            records.emplace_back(&known->newProof, &known->newKin);
        } else {
            return;  // racy or unrecorded: the proof cannot be trusted later
        }
    }
    if (records.size() < 2)
        return;
    // Each file's boot and mount, where its proof may be carried at all.
    std::vector<std::uint32_t> contexts;
    for (const FileEntry* file : set) {
        const std::string context = proofContextOf(*file, bootId_);
        if (context.empty())
            return;
        contexts.push_back(contextIndex(context));
    }
    for (std::size_t p = 0; p < set.size(); ++p)
        proofContexts_[{volumeIndex(set[p]->device), set[p]->inode}] = contexts[p];
    freshProofs_.push_back(static_cast<std::uint32_t>(records.size()));
    for (auto [proof, kin] : records) {
        *proof = static_cast<std::uint32_t>(freshProofs_.size());
        *kin = 0;
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t position : groups[g])
            *records[position].second = static_cast<std::uint32_t>(g + 1);
}

}  // namespace dw
