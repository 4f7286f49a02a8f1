#pragma once
// File-system helpers in place of the Windows shell: special folders, folder copy and delete,
// copy of files by mask. They report failure through their result only.
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaran {

// Shell folder numbers (CSIDL) that the program asks for.
inline constexpr int CSIDL_DESKTOP = 0x00;
inline constexpr int CSIDL_PERSONAL = 0x05;  // the documents folder
inline constexpr int CSIDL_MYMUSIC = 0x0d;
inline constexpr int CSIDL_MYVIDEO = 0x0e;
inline constexpr int CSIDL_MYPICTURES = 0x27;

// Path of the XDG user folder standing for the CSIDL number: the output of
// `xdg-user-dir <NAME>` when that program runs, else XDG_<NAME>_DIR of user-dirs.dirs, else
// a folder of that name in $HOME ("Documents" for CSIDL_PERSONAL). Empty for other numbers or
// when no home folder is known.
std::string special_folder(int csidl);

// Folder of the shipped data (config/, pics/, manuals/): the running program's folder, or the
// installed share/tessaran-k610 beside its bin/ when the program's folder holds no config/.
std::filesystem::path program_folder();

// Copies the folder with its contents. A missing destination receives the folder's contents
// under its own name; an existing destination folder receives a copy of the source as a
// sub-folder (the shell's rule). Refuses a destination inside the source. True on success.
bool copy_folder(const std::filesystem::path& source, const std::filesystem::path& destination);

// Deletes the folder with its contents, silently. False when it does not exist or cannot be
// removed completely; an empty path or a root folder is refused.
bool delete_folder(const std::filesystem::path& path);

// Copies every plain file of `source` whose name matches `mask` into `destination`, replacing
// files of the same name. Sub-folders and files that cannot be copied are skipped.
void copy_matching_files(const std::filesystem::path& source,
                         const std::filesystem::path& destination, std::string_view mask);

// File-name mask as the Windows shell matches it: "*" and "?" wildcards, letters compared
// without regard to case; several masks may be joined by ";" ("*.bmp;*.png").
bool mask_matches(std::string_view name, std::string_view mask);

}  // namespace tessaran
