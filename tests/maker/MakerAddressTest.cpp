/*
 * Checks that every maker address is built on the host read from SKERROW_MAKER_HOST, each with its
 * own fixed scheme: https, http, or none for the two PHP endpoints. It also checks that without
 * the setting the check endpoint still has no scheme and keeps its path.
 */
#include "maker/MakerAddress.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace
{

TEST(MakerAddress, EveryAddressOnTheHostSettingWithItsOwnScheme)
{
    // Set before the array, because each case's address is computed when the array is initialised.
    qputenv("SKERROW_MAKER_HOST", "www.maker.test:8443");
    const struct {
        QString Address;
        const char* Expected;
    } cases[] = {
        { MakerSiteName(), "www.maker.test:8443" },
        { MakerHomePage(), "https://www.maker.test:8443" },
        { MakerCreditsPage(), "https://www.maker.test:8443/blog/credits-and-acknowledgements/" },
        { MakerUninstallPage(), "http://www.maker.test:8443/blog/how-to-uninstall-quelbar-software/" },
        { MakerHelpPage("skerrow-pro"), "http://www.maker.test:8443/help/skerrow-pro/" },
        { TranslationPageAddress(), "https://www.maker.test:8443/translation/" },
        { MakerDownloadFallbackPage(), "http://www.maker.test:8443/" },
        { CheckEndpoint(), "www.maker.test:8443/php/check2.php" },
        { FeedbackEndpoint(), "www.maker.test:8443/php/feedback.php" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Address.toStdString(), c.Expected);
    // With the setting gone, only the shape of the default address is checked, not its host.
    qunsetenv("SKERROW_MAKER_HOST");
    EXPECT_FALSE(CheckEndpoint().contains("://"));
    EXPECT_TRUE(CheckEndpoint().endsWith("/php/check2.php"));
}

} // namespace
