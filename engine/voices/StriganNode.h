/*
 * Stores a value with weak links in both directions, keeps each link list free of duplicates and
 * hands links back as strong pointers. A complete edge takes two calls, one on each end, because
 * adding a successor leaves the other node's predecessors untouched.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace Strigan
{
// A node of a small directed graph whose edges are weak, so the graph's owner alone decides
// how long nodes live; queries skip nodes that are gone.
template <typename T>
class Node : public std::enable_shared_from_this<Node<T>>
{
public:
    using Ptr = std::shared_ptr<Node>;

    explicit Node (T v) : value (v) {}

    static Ptr create (T v) { return std::make_shared<Node> (v); }

    const T& getValue() const noexcept { return value; }

    void addSuccessor (const Ptr& node) { addUnique (successors, node); }
    void addPredecessor (const Ptr& node) { addUnique (predecessors, node); }

    std::vector<Ptr> getSuccessors() const { return lockAll (successors); }
    std::vector<Ptr> getPredecessors() const { return lockAll (predecessors); }

    // Compares node identity, not value: two separate nodes that both hold 5 are different
    // successors.
    bool hasSuccessor (const Ptr& node) const
    {
        const auto all = getSuccessors();
        return std::find (all.begin(), all.end(), node) != all.end();
    }

private:
    static void addUnique (std::vector<std::weak_ptr<Node>>& list, const Ptr& node)
    {
        // An expired entry locks to null, so it never matches a live node; it stays in the list
        // and lockAll passes over it.
        for (auto& existing : list)
            if (existing.lock() == node)
                return;
        list.push_back (node);
    }

    static std::vector<Ptr> lockAll (const std::vector<std::weak_ptr<Node>>& list)
    {
        std::vector<Ptr> result;
        for (auto& weak : list)
            if (auto node = weak.lock())
                result.push_back (std::move (node));
        return result;
    }

    T value;
    std::vector<std::weak_ptr<Node>> successors;
    std::vector<std::weak_ptr<Node>> predecessors;
};
} // namespace Strigan
