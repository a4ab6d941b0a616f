// Which file a name reaches: the volume (device) it lies on and its index
// (inode) there, the same through every name of the file (symbolic and hard
// links, another spelling of its path). Portable; files.h and
// files_posix.h each tell it for their system.
#pragma once

#include <cstdint>

struct FileIdentity {
    uint64_t volume = 0, index = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
    bool operator<(const FileIdentity& other) const {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};
