#pragma once
// Webcams through V4L2: the capture nodes of /dev (or of SKERROW_VIDEO_DEVICE_DIR), and
// one open node with its adjustable controls.

#include <cstdint>
#include <string>
#include <vector>

struct TV4l2Node {
    std::string Path;
    std::string Name; // the card name the driver reports; two cameras may share one
};

// The folder of the video nodes: SKERROW_VIDEO_DEVICE_DIR when set, else /dev.
std::string VideoDeviceDir();

// The capture nodes, by device number (video2 before video10); output, metadata and
// any other nodes of the same camera are left out, and so is a node that cannot be asked.
std::vector<TV4l2Node> ListCaptureNodes();

struct TV4l2Control {
    enum class Kind { Integer, Boolean, Menu, IntegerMenu, Button };
    uint32_t Id = 0;
    Kind Type = Kind::Integer;
    std::string Name;
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t Step = 1;
    int32_t Default = 0;
    bool ReadOnly = false;
    bool Inactive = false; // another control's setting makes it ineffective for now
    std::vector<std::pair<int32_t, std::string>> MenuItems; // index and text, for menus
};

class TV4l2Device
{
public:
    // Opens the node non-blocking; throws std::runtime_error with the system's reason.
    explicit TV4l2Device(const std::string& path);
    ~TV4l2Device();
    TV4l2Device(const TV4l2Device&) = delete;
    TV4l2Device& operator=(const TV4l2Device&) = delete;

    int Handle() const { return FHandle; }
    const std::string& Path() const { return FPath; }
    bool HasPixelFormat(uint32_t fourcc) const;

    // Every control the dialog can show, in the driver's order; classes and controls of
    // other types (64-bit, strings, compound) are left out, and so are disabled ones.
    std::vector<TV4l2Control> Controls() const;
    // Refreshes the flags of a control (a change of one control may switch others off).
    void Refresh(TV4l2Control& control) const;
    // Both throw std::runtime_error with the system's reason.
    int32_t Get(uint32_t id) const;
    void Set(uint32_t id, int32_t value) const;

private:
    int FHandle = -1;
    std::string FPath;
};
