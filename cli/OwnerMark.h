#pragma once

#include <QByteArray>

namespace sorvane {

// The mark of the program that owns a temporary folder: a file "owner" in
// it, held under an flock for as long as the program runs and naming its
// process and machine (thisMachine()). A folder whose mark nobody holds
// belongs to a program that was killed, and the next start may remove it;
// while the program lives, and on any other machine (a TMPDIR on NFS, whose
// locks need not reach here), it is never touched.
class OwnerMark
{
public:
    // Marks the folder open at folderFd as this program's. Where the mark
    // cannot be made or locked the folder goes unmarked, and is only
    // removed as a temporary folder always is, when its owner ends.
    explicit OwnerMark(int folderFd);
    ~OwnerMark();

    OwnerMark(const OwnerMark &) = delete;
    OwnerMark &operator=(const OwnerMark &) = delete;

    static constexpr char fileName[] = "owner";

    enum class Owner {
        Killed,     // marked by a program of this machine that no longer runs
        Running,    // its mark is held
        Elsewhere,  // marked on another machine: not to be judged here
        Unmarked,   // no mark of this user's, or one that cannot be read
    };
    // Who owns the folder open at folderFd. Killed holds the mark's lock
    // in markFd (which the caller closes) until the folder is gone, so that
    // no other start acts on it at the same time.
    static Owner ownerOf(int folderFd, int &markFd);

private:
    int fd_ = -1;
};

} // namespace sorvane
