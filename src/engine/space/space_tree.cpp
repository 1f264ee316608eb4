/*
 * Keeps the space map as a flat vector of nodes linked by indices, with every name in one arena
 * string addressed by offset. The mapper calls addFolder() as folders are met, addOwn() for each
 * folder's own entries, and finishTotals() once at the end; only then do a node's values cover
 * everything below it. Readers follow parent, firstChild and nextSibling links. detach() later
 * unlinks a subtree and subtracts its totals from the ancestors without removing any node, so
 * indices stay valid.
 */
#include "engine/space/space_tree.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace dw {

std::uint32_t SpaceTree::addFolder(std::uint32_t parent, std::string_view name, std::uint32_t flags)
{
    // kNone marks a missing link, so it must never be handed out as an index.
    if (nodes_.size() >= kNone)
        throw std::length_error("space map: too many folders");
    // Offsets are 32-bit: the name and its NUL must end below the uint32 maximum.
    if (arena_.size() + name.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("space map: too many names");
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    SpaceNode node{};
    node.parent = parent;
    node.firstChild = kNone;
    node.nextSibling = kNone;
    node.flags = static_cast<std::uint16_t>(flags);
    node.nameOffset = static_cast<std::uint32_t>(arena_.size());
    arena_.append(name);
    // The NUL lets name() find the end from the offset alone.
    arena_.push_back('\0');
    if (parent == kNone) {
        roots_.push_back(index);
    } else {
        // Prepended: the order of siblings is chosen when they are shown.
        node.nextSibling = nodes_[parent].firstChild;
        // Adding b, then c below a gives the children c, b.
        nodes_[parent].firstChild = index;
    }
    nodes_.push_back(node);
    return index;
}

void SpaceTree::addOwn(std::uint32_t index, std::uint64_t diskBytes, std::uint64_t apparentBytes,
                       std::uint64_t files, std::int64_t modifyNs)
{
    SpaceNode& node = nodes_[index];
    node.diskBytes += diskBytes;
    node.apparentBytes += apparentBytes;
    // Saturates: no file system holds four billion files, but a sum must not wrap.
    node.files = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{node.files} + files, std::numeric_limits<std::uint32_t>::max()));
    // Keeps the larger time, so a folder holds its newest file's.
    node.newestModifyNs = std::max(node.newestModifyNs, modifyNs);
}

void SpaceTree::finishTotals()
{
    // Children always follow their parent, so one backward pass sums bottom up.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        const SpaceNode& node = nodes_[i];
        // Descendants have higher indices, so each node's values are complete when reached and
        // adding them to the parent passes the subtree up: c (100) under b (10) under a (1) gives
        // b 110, then a 111. A second call would add every subtree again.
        if (node.parent != kNone)
            addOwn(node.parent, node.diskBytes, node.apparentBytes, node.files, node.newestModifyNs);
    }
    // The walk grew them by doubling; the finished map keeps only what it uses.
    nodes_.shrink_to_fit();
    arena_.shrink_to_fit();
}

std::string_view SpaceTree::name(std::uint32_t index) const
{
    // The view runs from the offset to the name's own NUL.
    return std::string_view(arena_.c_str() + nodes_[index].nameOffset);
}

std::string SpaceTree::path(std::uint32_t index) const
{
    // Collects the chain up to the root, then appends names from the root down; a root's name
    // already ends with '/', so only later names get one: root "/home/" and child "u" give
    // "/home/u/".
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = index; at != kNone; at = nodes_[at].parent)
        chain.push_back(at);
    std::string result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        result.append(name(*it));
        if (result.empty() || result.back() != '/')
            result.push_back('/');
    }
    return result;
}

void SpaceTree::setIdentity(std::uint32_t index, std::uint64_t device, std::uint64_t inode)
{
    // Only a root records a device, since the counted folders below it share it.
    nodes_[index].inode = inode;
    if (nodes_[index].parent != kNone)
        return;
    // Setting a root again updates its entry rather than adding another.
    for (auto& [root, rootDevice] : rootDevices_) {
        if (root == index) {
            rootDevice = device;
            return;
        }
    }
    rootDevices_.emplace_back(index, device);
}

std::uint64_t SpaceTree::device(std::uint32_t index) const
{
    std::uint32_t root = index;
    // A detached node keeps its parent link, so it still climbs to its root.
    while (nodes_[root].parent != kNone)
        root = nodes_[root].parent;
    for (const auto& [at, rootDevice] : rootDevices_)
        if (at == root)
            return rootDevice;
    // 0 when the root's device was never recorded.
    return 0;
}

unsigned SpaceTree::depth(std::uint32_t index) const
{
    unsigned depth = 0;
    for (std::uint32_t at = nodes_[index].parent; at != kNone; at = nodes_[at].parent)
        ++depth;
    return depth;
}

std::vector<std::uint32_t> SpaceTree::childrenBySize(std::uint32_t index) const
{
    std::vector<std::uint32_t> children;
    for (std::uint32_t at = nodes_[index].firstChild; at != kNone; at = nodes_[at].nextSibling)
        children.push_back(at);
    // Biggest on disk first; equal sizes fall back to byte order of names, so the order does not
    // vary between calls.
    std::sort(children.begin(), children.end(), [this](std::uint32_t a, std::uint32_t b) {
        if (nodes_[a].diskBytes != nodes_[b].diskBytes)
            return nodes_[a].diskBytes > nodes_[b].diskBytes;
        return name(a) < name(b);
    });
    return children;
}

bool SpaceTree::detach(std::uint32_t index)
{
    // Refusing a second call keeps a subtree from leaving the totals twice.
    if (index >= nodes_.size() || (nodes_[index].flags & kSpaceDetached))
        return false;
    const SpaceNode gone = nodes_[index];
    for (std::uint32_t at = gone.parent; at != kNone; at = nodes_[at].parent) {
        SpaceNode& ancestor = nodes_[at];
        // Clamped at zero so that an ancestor's total never wraps below zero.
        ancestor.diskBytes -= std::min(ancestor.diskBytes, gone.diskBytes);
        ancestor.apparentBytes -= std::min(ancestor.apparentBytes, gone.apparentBytes);
        ancestor.files -= std::min(ancestor.files, gone.files);
    }
    if (gone.parent == kNone) {
        std::erase(roots_, index);
    } else {
        // Walks by pointer to the link that names `index`, so unlinking a first child and a later
        // sibling is the same assignment.
        std::uint32_t* link = &nodes_[gone.parent].firstChild;
        while (*link != kNone && *link != index)
            link = &nodes_[*link].nextSibling;
        if (*link == index)
            *link = gone.nextSibling;
    }
    // The node keeps its parent, children and totals; only its sibling link is cut.
    nodes_[index].nextSibling = kNone;
    nodes_[index].flags = static_cast<std::uint16_t>(gone.flags | kSpaceDetached);
    return true;
}

std::size_t SpaceTree::memoryBytes() const
{
    // Counts capacity, the memory the containers hold, not just the part in use.
    return nodes_.capacity() * sizeof(SpaceNode) + roots_.capacity() * sizeof(std::uint32_t) +
           arena_.capacity();
}

}  // namespace dw
