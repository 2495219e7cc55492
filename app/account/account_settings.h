#pragma once

#include <QString>

namespace corvana {

// Deployment settings of the account area that used to be built in: each is
// read from its environment variable, else from the [account] group of
// "corvana/corvana.conf" in the user's config folder, else its default. A
// value found nowhere usable (empty) falls back to the default. Never fails.
class AccountSettings
{
public:
    // Key text of the "enc:v1:" scramble of the token fallback
    // (CORVANA_TOKEN_FALLBACK_KEY / token_fallback_key). Without a setting it is
    // this installation's own random key (installationKeyText), and empty when
    // there is none: then no fallback copy is written. Values written under one
    // key text read back only under the same one.
    [[nodiscard]] static QString tokenFallbackKey();
    // True when the token fallback key comes from a setting.
    [[nodiscard]] static bool hasTokenFallbackKeySetting();
    // The key text older versions used when no setting was given; it only
    // reads the copies they wrote.
    [[nodiscard]] static QString legacyTokenFallbackKey();
    // 32 random bytes (as hex) kept in a 0600 file beside the preferences; a
    // missing, short, damaged or unreadable file is replaced by a new key. Empty
    // when no key file can be made.
    [[nodiscard]] static QString installationKeyText();
    [[nodiscard]] static QString installationKeyPath();
    // Key text of the connector secrets (CORVANA_MCP_SECRET_KEY / mcp_secret_key).
    [[nodiscard]] static QString mcpSecretKeyText();
    // The address of the retired fetch service; rows still holding it are
    // shown as delisted (CORVANA_MCP_RETIRED_FETCH_URL / mcp_retired_fetch_url).
    [[nodiscard]] static QString mcpRetiredFetchUrl();
    // The search service's hosted MCP endpoint of the market's first preset
    // (CORVANA_MCP_HOSTED_SEARCH_URL / mcp_hosted_search_url).
    [[nodiscard]] static QString mcpHostedSearchUrl();
    // The product's web site, without a trailing "/" (CORVANA_WEB_SITE_URL /
    // web_site_url); the device login and the enterprise console live there,
    // whatever server address the user configured.
    [[nodiscard]] static QString webSiteUrl();
    // Where the MCP sign-in's redirect page lives (CORVANA_WEB_SITE_BASE_URL /
    // web_site_base_url), as given; empty by default, then the web site serves it.
    [[nodiscard]] static QString webSiteBaseUrl();

    // Where "反馈建议" mails go (CORVANA_SUPPORT_EMAIL / support_email).
    [[nodiscard]] static QString supportEmail();
    // The Ed25519 public key that signs the update feed and its packages, base64
    // of 32 bytes (CORVANA_UPDATE_PUBLIC_KEY / update_public_key). Empty by
    // default: then no update is ever offered.
    [[nodiscard]] static QString updatePublicKey();

    [[nodiscard]] static QString configFilePath();

    // The cipher key text of an older web-search key copy in the preferences
    // (CORVANA_WEB_SEARCH_KEY_TEXT / web_search_key_text); it must not change
    // while such a copy may exist.
    [[nodiscard]] static QString webSearchKeyText();
    // The search service's API base (CORVANA_WEB_SEARCH_BASE_URL / web_search_base_url),
    // without a trailing "/".
    [[nodiscard]] static QString webSearchBaseUrl();
    // Where a user gets a search key (CORVANA_WEB_SEARCH_SIGN_UP_URL / web_search_sign_up_url).
    [[nodiscard]] static QString webSearchSignUpUrl();

private:
    [[nodiscard]] static QString value(const char *environmentName, const QString &configKey,
                                       const QString &fallback);
};

} // namespace corvana
