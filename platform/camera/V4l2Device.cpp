/*
 * Finds V4L2 capture nodes and drives one open node's controls. ListCaptureNodes filters directory
 * entries by name, sorts them by number, and asks each node for its capabilities. TV4l2Device owns
 * one descriptor, and Controls, Refresh, Get and Set all pass through the EINTR-retrying Ioctl.
 */
#include "platform/camera/V4l2Device.h"

#include "platform/os/OSError.h"

#include <linux/videodev2.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace
{

// Retries an ioctl that a signal interrupted, so that EINTR is never reported as a failure.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int rc;
    do {
        rc = ::ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// The driver's fixed-size text fields need not end in a NUL, so strnlen keeps the read inside the
// field.
std::string FixedText(const uint8_t* text, size_t size)
{
    const auto* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, size));
}

// "video12" gives 12; any other name gives -1.
long NodeNumber(const char* name)
{
    // Allows at most six digits, so the number fits in a long. "video" alone gives -1, and so does
    // "video1a", at the digit loop.
    if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0' || std::strlen(name + 5) > 6)
        return -1;
    long number = 0;
    for (const char* c = name + 5; *c; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        number = number * 10 + (*c - '0');
    }
    return number;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Opens the node only long enough to ask for its capabilities. Any failure to open or to ask
// counts as not a capture node.
bool IsCaptureNode(const std::string& path, std::string& name)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability caps {};
    const bool asked = Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    if (!asked)
        return false;
    // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node; otherwise
    // capabilities, which may cover the whole device, is used.
    const uint32_t node = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(node & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
        return false;
    name = FixedText(caps.card, sizeof caps.card);
    return true;
}

std::runtime_error SystemError(const std::string& what, int code)
{
    return std::runtime_error(what + ": " + os::SysErrorText(code));
}

} // namespace

std::string VideoDeviceDir()
{
    const char* dir = std::getenv("SKERROW_VIDEO_DEVICE_DIR");
    // An empty variable counts as unset.
    return dir && *dir ? dir : "/dev";
}

std::vector<TV4l2Node> ListCaptureNodes()
{
    const std::string dir = VideoDeviceDir();
    std::vector<std::pair<long, std::string>> candidates;
    {
        // The listing is closed when this block ends, before any node is opened.
        std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
        if (!listing)
            return {};
        while (const dirent* entry = readdir(listing.get())) {
            const long number = NodeNumber(entry->d_name);
            if (number >= 0)
                candidates.emplace_back(number, entry->d_name);
        }
    }
    // Pairs sort by number first, so video2 comes before video10.
    std::sort(candidates.begin(), candidates.end());
    std::vector<TV4l2Node> nodes;
    for (const auto& [number, file] : candidates) {
        TV4l2Node node;
        node.Path = dir;
        node.Path += "/";
        node.Path += file;
        if (IsCaptureNode(node.Path, node.Name))
            nodes.push_back(std::move(node));
    }
    return nodes;
}

TV4l2Device::TV4l2Device(const std::string& path)
    : FPath(path)
{
    FHandle = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0)
        throw SystemError("Could not open the webcam " + path, errno);
}

TV4l2Device::~TV4l2Device()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

bool TV4l2Device::HasPixelFormat(uint32_t fourcc) const
{
    // Walks the single-planar capture formats by index until the driver refuses an index, which
    // ends the list with false.
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc format {};
        format.index = i;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(FHandle, VIDIOC_ENUM_FMT, &format) != 0)
            return false;
        if (format.pixelformat == fourcc)
            return true;
    }
}

std::vector<TV4l2Control> TV4l2Device::Controls() const
{
    std::vector<TV4l2Control> controls;
    v4l2_queryctrl query {};
    // With the id at zero, the NEXT_CTRL flag asks for the first control.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // A bound in case a driver never ends its list.
    for (int guard = 0; guard < 4096 && Ioctl(FHandle, VIDIOC_QUERYCTRL, &query) == 0; ++guard) {
        const uint32_t id = query.id;
        TV4l2Control control;
        bool shown = !(query.flags & V4L2_CTRL_FLAG_DISABLED);
        switch (query.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            control.Type = TV4l2Control::Kind::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            control.Type = TV4l2Control::Kind::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
            control.Type = TV4l2Control::Kind::Menu;
            break;
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            control.Type = TV4l2Control::Kind::IntegerMenu;
            break;
        case V4L2_CTRL_TYPE_BUTTON:
            control.Type = TV4l2Control::Kind::Button;
            break;
        default:
            shown = false;
        }
        if (shown) {
            control.Id = id;
            control.Name = FixedText(query.name, sizeof query.name);
            control.Minimum = query.minimum;
            control.Maximum = query.maximum;
            // A driver's step of zero becomes one.
            control.Step = std::max(1, query.step);
            control.Default = query.default_value;
            control.ReadOnly = query.flags & V4L2_CTRL_FLAG_READ_ONLY;
            control.Inactive = query.flags & V4L2_CTRL_FLAG_INACTIVE;
            if (control.Type == TV4l2Control::Kind::Menu || control.Type == TV4l2Control::Kind::IntegerMenu) {
                // Asks for each index from max(0, Minimum) to Maximum, and never past 1023.
                for (int32_t i = std::max(0, query.minimum); i <= query.maximum && i < 1024; ++i) {
                    v4l2_querymenu item {};
                    item.id = id;
                    item.index = static_cast<uint32_t>(i);
                    // Menus may have holes: indexes the driver does not offer.
                    if (Ioctl(FHandle, VIDIOC_QUERYMENU, &item) != 0)
                        continue;
                    // A plain menu shows the item's name; an integer menu shows its value.
                    std::string text = control.Type == TV4l2Control::Kind::Menu
                        ? FixedText(item.name, sizeof item.name)
                        : std::to_string(static_cast<long long>(item.value));
                    control.MenuItems.emplace_back(i, std::move(text));
                }
                // A menu with no item the driver offers is left out.
                shown = !control.MenuItems.empty();
            }
        }
        if (shown)
            controls.push_back(std::move(control));
        // The struct is cleared so that no field of the last answer carries over. Asking with the
        // id plus NEXT_CTRL gives the control after it.
        query = {};
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

void TV4l2Device::Refresh(TV4l2Control& control) const
{
    v4l2_queryctrl query {};
    query.id = control.Id;
    // When the driver does not answer, the flags stay as they were.
    if (Ioctl(FHandle, VIDIOC_QUERYCTRL, &query) == 0) {
        control.ReadOnly = query.flags & V4L2_CTRL_FLAG_READ_ONLY;
        control.Inactive = query.flags & V4L2_CTRL_FLAG_INACTIVE;
    }
}

int32_t TV4l2Device::Get(uint32_t id) const
{
    v4l2_control control {};
    control.id = id;
    if (Ioctl(FHandle, VIDIOC_G_CTRL, &control) != 0)
        throw SystemError("Could not read a setting of the webcam " + FPath, errno);
    return control.value;
}

void TV4l2Device::Set(uint32_t id, int32_t value) const
{
    v4l2_control control {};
    control.id = id;
    control.value = value;
    if (Ioctl(FHandle, VIDIOC_S_CTRL, &control) != 0)
        throw SystemError("Could not change a setting of the webcam " + FPath, errno);
}
