/*
 * Each node owns its children through unique_ptr and points back to its parent. Removing or
 * clearing a child destroys its whole subtree. MoveChild instead hands ownership to another node
 * and updates the parent link.
 */
#include "app/TreeNode.h"

#include <algorithm>

TTreeNode::TTreeNode(std::string text, int image, TNimbalForm* data, TTreeNode* parent)
    : Text(std::move(text)), Image(image), Data(data), Parent(parent)
{
}

TTreeNode* TTreeNode::Add(std::string text, int image, TNimbalForm* data)
{
    Children.push_back(std::make_unique<TTreeNode>(std::move(text), image, data, this));
    return Children.back().get();
}

TTreeNode* TTreeNode::FindChild(std::string_view text) const
{
    for (const auto& c : Children)
        if (c->Text == text)
            return c.get();
    return nullptr;
}

TTreeNode* TTreeNode::FindData(const TNimbalForm* data)
{
    for (const auto& c : Children) {
        // Each child is checked before its own descendants; a null data matches the first folder
        // node found this way.
        if (c->Data == data)
            return c.get();
        if (TTreeNode* found = c->FindData(data))
            return found;
    }
    return nullptr;
}

void TTreeNode::Remove(TTreeNode* child)
{
    auto it = std::find_if(Children.begin(), Children.end(), [&](const auto& c) { return c.get() == child; });
    // A pointer that is not a direct child is ignored.
    if (it != Children.end())
        Children.erase(it);
}

void TTreeNode::MoveChild(TTreeNode* child, TTreeNode& to)
{
    auto it = std::find_if(Children.begin(), Children.end(), [&](const auto& c) { return c.get() == child; });
    // Nothing happens for a node that is not a direct child, or when the target is this node
    // itself.
    if (it == Children.end() || &to == this)
        return;
    std::unique_ptr<TTreeNode> moved = std::move(*it);
    Children.erase(it);
    // The node keeps its address through the move, so pointers to it and to its subtree stay
    // valid.
    moved->Parent = &to;
    to.Children.push_back(std::move(moved));
}

int TTreeNode::Index() const
{
    if (!Parent)
        return -1;
    // A linear search of the parent's children; -1 if the parent does not hold this node.
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this)
            return int(i);
    return -1;
}
