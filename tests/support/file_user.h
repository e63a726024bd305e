#pragma once
// File access as an ordinary user while a scope lives. Root reads and writes past file modes, so a
// case about an unreadable file or a read-only folder runs its file operations on this thread with
// the file-system user and group 65534 (nobody), so that the modes' "others" bits apply, and
// without root's file capabilities; run by any other user it changes nothing, and the modes speak
// for themselves.
#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>

class OrdinaryFileUser {
public:
    OrdinaryFileUser() : root_(geteuid() == 0)
    {
        if (!root_) return;
        setfsgid(kNobody);
        setfsuid(kNobody);
    }
    ~OrdinaryFileUser()
    {
        if (!root_) return;
        setfsuid(0);
        setfsgid(0);
    }
    OrdinaryFileUser(const OrdinaryFileUser&) = delete;
    OrdinaryFileUser& operator=(const OrdinaryFileUser&) = delete;

    // Lets every user pass through `folder` and each folder above it (temporary folders are made
    // for their owner alone), and write in `folder` itself.
    static void OpenWay(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        fs::permissions(folder, fs::perms::all, fs::perm_options::add);
        for (fs::path p = folder.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }

private:
    static constexpr unsigned kNobody = 65534;
    bool root_;
};
