#include "platform/camera/CameraUrl.h"

#include <gtest/gtest.h>

TEST(CameraUrl, UserInfoIsAddedEncodedAndRemovedForShowing)
{
    struct Case {
        std::string Url, User, Password, With, Without;
    };
    const std::vector<Case> cases = {
        { "http://cam:8080/video", "admin", "p@ss: w/rd", "http://admin:p%40ss%3A%20w%2Frd@cam:8080/video",
            "http://cam:8080/video" },
        { "rtsp://old:secret@cam/stream", "new", "", "rtsp://new@cam/stream", "rtsp://cam/stream" },
        { "http://u:p@cam/a@b", "", "", "http://u:p@cam/a@b", "http://cam/a@b" },
        { "/local/file.mp4", "admin", "x", "/local/file.mp4", "/local/file.mp4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(WithUserInfo(c.Url, c.User, c.Password), c.With);
        EXPECT_EQ(WithoutUserInfo(c.Url), c.Without);
        EXPECT_EQ(WithoutUserInfo(WithUserInfo(c.Url, c.User, c.Password)), c.Without);
    }
}

// Users type logins into addresses as they are: no password shows, whatever it holds.
TEST(CameraUrl, PasswordsWithPathCharactersAreRemovedAndMasked)
{
    struct Case {
        std::string Url, Without, Masked;
    };
    const std::vector<Case> cases = {
        { "http://admin:secret@cam:8080/video", "http://cam:8080/video", "http://admin:*@cam:8080/video" },
        { "http://admin:pa/ss@cam/video", "http://cam/video", "http://admin:*@cam/video" },
        { "rtsp://admin:p?w#d@cam:554/s?x=1", "rtsp://cam:554/s?x=1", "rtsp://admin:*@cam:554/s?x=1" },
        { "http://admin:a/b@c@cam/v@w", "http://cam/v@w", "http://admin:*@cam/v@w" },
        { "http://admin:/x@cam/", "http://cam/", "http://admin:*@cam/" },
        { "http://user@cam/", "http://cam/", "http://user@cam/" },
        // No user info: an "@" in the path or query stays where it is.
        { "http://cam:8080/mail?to=a@b", "http://cam:8080/mail?to=a@b", "http://cam:8080/mail?to=a@b" },
        { "http://cam/a@b", "http://cam/a@b", "http://cam/a@b" },
        { "http://[::1]:80/a@b", "http://[::1]:80/a@b", "http://[::1]:80/a@b" },
        { "/videos/a:b@c.avi", "/videos/a:b@c.avi", "/videos/a:b@c.avi" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(WithoutUserInfo(c.Url), c.Without);
        EXPECT_EQ(WithPasswordMasked(c.Url, "*"), c.Masked);
    }
}

TEST(CameraUrl, KindsPathsAndHosts)
{
    EXPECT_EQ(SourceKindOf("HTTP://cam/"), TSourceKind::Http);
    EXPECT_EQ(SourceKindOf("https://cam/"), TSourceKind::Http);
    EXPECT_EQ(SourceKindOf("rtsp://cam/"), TSourceKind::Rtsp);
    EXPECT_EQ(SourceKindOf("file:///tmp/a.avi"), TSourceKind::File);
    EXPECT_EQ(SourceKindOf("/tmp/a.avi"), TSourceKind::File);
    EXPECT_EQ(SourceKindOf("relative/a b.avi"), TSourceKind::File);
    EXPECT_EQ(SourceKindOf("concat:/a|/b"), TSourceKind::Unsupported);
    EXPECT_EQ(SourceKindOf("ftp://cam/"), TSourceKind::Unsupported);
    EXPECT_EQ(SourceKindOf(""), TSourceKind::Unsupported);

    EXPECT_EQ(FilePathOf("file:///tmp/a%20b.avi"), "/tmp/a b.avi");
    EXPECT_EQ(FilePathOf("file:/tmp/x.avi"), "/tmp/x.avi");
    EXPECT_EQ(FilePathOf("/tmp/100%.avi"), "/tmp/100%.avi");

    EXPECT_EQ(ResolveAddress("", "cam", 8080), "http://cam:8080/");
    EXPECT_EQ(ResolveAddress("/video.mjpg", "cam", 80), "http://cam/video.mjpg");
    EXPECT_EQ(ResolveAddress("rtsp://other/s", "cam", 554), "rtsp://other/s");
    EXPECT_EQ(ResolveAddress("/tmp/a.avi", "", 0), "/tmp/a.avi");
}
