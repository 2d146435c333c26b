// CutDisk: a real ext4 that can lose its power at an instant, without device-mapper.
//
// The gateway's disk ("inner") is an ext4 in an image file that lives on another loop-mounted
// ext4 ("outer"). While the outer one is frozen, every write of the inner device blocks at once, so
// a copy of the inner image taken then holds exactly what had reached the device: what was synced,
// and whatever the kernel's writeback had sent by itself, and nothing else. Mounting that copy
// replays its journal, as the boot after a power cut would. Needs root and loop devices. Test
// thread only; every mount and loop device is released on destruction.
#pragma once

#include <string>
#include <vector>

class CutDisk {
public:
    CutDisk() = default;
    ~CutDisk();
    CutDisk(const CutDisk&) = delete;
    CutDisk& operator=(const CutDisk&) = delete;

    // Why this machine cannot cut the power of a disk (not root, no loop devices, a tool
    // missing); empty when it can.
    static std::string unavailableReason();

    // Makes the outer ext4 as an image in `folder` (a folder of its own, whose file system is
    // never frozen: the copies of the inner disk go there) and mounts it. False with error().
    bool open(const std::string& folder);
    const std::string& error() const { return error_; }

    // A fresh, empty inner ext4, mounted on innerMount(): the gateway's disk for one cut.
    bool makeInner();
    std::string innerMount() const { return folder_ + "/inner"; }

    // The inner disk as a power cut now would leave it: the outer file system is frozen, the
    // inner image copied to `to` (sparse, outside the outer file system) and thawed.
    bool copyAsCut(const std::string& to);

    // Unmounts the inner disk and frees its loop device (its image goes with the next one).
    bool dropInner();

    // Mounts the image at `path` on copyMount(), and lets it go again.
    bool mountCopy(const std::string& path);
    bool unmountCopy();
    std::string copyMount() const { return folder_ + "/after"; }

private:
    struct Mounted {
        std::string device;  // the loop device, empty when none is attached
        std::string mountPoint;
        bool mounted = false;
    };
    bool attachAndMount(const std::string& image, const std::string& mountPoint, Mounted& disk);
    bool release(Mounted& disk);
    // Runs a system tool; false with error() naming it and its output when it fails.
    bool tool(const std::vector<std::string>& argv, std::string* output = nullptr);

    std::string folder_;
    std::string error_;
    Mounted outer_;
    Mounted inner_;
    Mounted copy_;
};
