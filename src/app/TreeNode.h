#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TNimbalForm;

// One node of the window tree or the notify tree: a text, an image number and the window it
// stands for (none for folders).
class TTreeNode
{
public:
    TTreeNode() = default;
    TTreeNode(std::string text, int image, TNimbalForm* data, TTreeNode* parent);

    std::string Text;
    int Image = 0;
    TNimbalForm* Data = nullptr;
    TTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> Children;

    TTreeNode* Add(std::string text, int image, TNimbalForm* data = nullptr);
    // The first direct child with this text (exact), or nullptr.
    TTreeNode* FindChild(std::string_view text) const;
    // The first node below this one (depth first) whose data is the window.
    TTreeNode* FindData(const TNimbalForm* data);
    void Remove(TTreeNode* child);
    // Moves a direct child, with everything below it, to the end of another node's children.
    void MoveChild(TTreeNode* child, TTreeNode& to);
    void Clear() { Children.clear(); }
    // Where it sits among its parent's children; -1 for the root.
    int Index() const;
};
