#pragma once

// Everything the store asks the user through the desktop's panels and alerts. The store never
// talks to widgets itself: the application hands in the widget implementation, tests a fake
// that answers from a script.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zb {

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    struct OpenOptions {
        std::string message;
        bool moviesOnly = false;  // only movie files may be chosen
        bool multiple = false;    // several files may be chosen
        bool directories = false; // project packages (folders) may be chosen as one item
        // The kinds of file offered, as "Label (*.ext *.ext2)", the first shown at opening;
        // empty offers every file (unless moviesOnly).
        std::vector<std::string> fileTypes;
    };
    // The chosen files in order; empty when the user cancels.
    virtual std::vector<std::filesystem::path> openFiles(const OpenOptions& options) = 0;

    struct SaveOptions {
        std::string title;
        std::string message;
        std::string proposedName;
        bool zipOnly = false; // only ".zip" files (the share archive)
    };
    // The chosen destination; none when the user cancels. The panel itself asks before
    // replacing an existing item.
    virtual std::optional<std::filesystem::path> saveFile(const SaveOptions& options) = 0;

    struct Confirmation {
        std::string message;
        std::string informativeText;
        std::string firstButton; // the default button
        std::string secondButton;
    };
    // True when the second button was chosen.
    virtual bool confirmSecond(const Confirmation& confirmation) = 0;

    // Shows a file in the desktop's file manager, selected.
    virtual void reveal(const std::filesystem::path& file) = 0;
};

} // namespace zb
