/*
 * Declares the connector record, and the records nested in it, for the codec; each has a fields()
 * table giving the JSON key of every member. Decoding walks the tables from the top down: id,
 * name, summary, connected and the three lists must be present. The optional onboarding and
 * connection records, and the Google Cloud and repository records inside a connection, are decoded
 * only when their key holds a non-null value. Every struct defaults operator==, so two connectors
 * compare equal only when all nested records match.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/DesktopAction.h"
#include "model/Field.h"

namespace tessary::model {

// An outside service the engine can be connected to.
struct DesktopConnector {
    // Decoded only when the connector's onboarding key holds a non-null value; method and
    // capabilities must then be present.
    struct Onboarding {
        std::string method;
        // Elements are plain strings, so a null element fails the whole connector instead of
        // reading as absent.
        std::vector<std::string> capabilities;
        std::optional<std::string> url;

        static constexpr auto fields() {
            return std::make_tuple(field("method", &Onboarding::method),
                                   field("capabilities", &Onboarding::capabilities),
                                   field("url", &Onboarding::url));
        }
        bool operator==(const Onboarding&) const = default;
    };

    // Only state and detail are required; each nested record inside is optional and decoded only
    // when present and non-null.
    struct Connection {
        struct RepositoryAccess {
            // Unlike state and detail, the slug may be missing or null.
            std::optional<std::string> slug;
            std::string state;
            std::string detail;
            std::optional<std::string> checkedAt;

            static constexpr auto fields() {
                using R = RepositoryAccess;
                return std::make_tuple(field("slug", &R::slug), field("state", &R::state),
                                       field("detail", &R::detail),
                                       field("checkedAt", &R::checkedAt));
            }
            bool operator==(const RepositoryAccess&) const = default;
        };

        struct GoogleCloudScope {
            std::string account;
            std::string project;
            std::optional<std::string> impersonate;

            static constexpr auto fields() {
                using R = GoogleCloudScope;
                return std::make_tuple(field("account", &R::account), field("project", &R::project),
                                       field("impersonate", &R::impersonate));
            }
            bool operator==(const GoogleCloudScope&) const = default;
        };

        struct GoogleCloudProjects {
            struct Project {
                std::string id;
                std::string name;

                static constexpr auto fields() {
                    return std::make_tuple(field("id", &Project::id),
                                           field("name", &Project::name));
                }
                bool operator==(const Project&) const = default;
            };

            std::string account;
            std::optional<std::string> impersonate;
            // Required. An empty array decodes to an empty list, while a missing key fails with
            // the path connection.googleCloudProjects.projects.
            std::vector<Project> projects;

            static constexpr auto fields() {
                using R = GoogleCloudProjects;
                return std::make_tuple(field("account", &R::account),
                                       field("impersonate", &R::impersonate),
                                       field("projects", &R::projects));
            }
            bool operator==(const GoogleCloudProjects&) const = default;
        };

        std::string state;
        std::string detail;
        std::optional<std::string> checkedAt;
        // Read by the Int rule, so 3.0 or 1e2 decode while 2.5 fails.
        std::optional<std::int64_t> tools;
        std::optional<std::string> account;
        std::optional<std::string> deviceCode;
        std::optional<GoogleCloudScope> googleCloud;
        std::optional<GoogleCloudProjects> googleCloudProjects;
        std::optional<RepositoryAccess> repository;

        static constexpr auto fields() {
            using R = Connection;
            return std::make_tuple(field("state", &R::state), field("detail", &R::detail),
                                   field("checkedAt", &R::checkedAt), field("tools", &R::tools),
                                   field("account", &R::account),
                                   field("deviceCode", &R::deviceCode),
                                   field("googleCloud", &R::googleCloud),
                                   field("googleCloudProjects", &R::googleCloudProjects),
                                   field("repository", &R::repository));
        }
        bool operator==(const Connection&) const = default;
    };

    std::string id;
    std::string name;
    std::string summary;
    std::optional<std::string> guidance;
    // The key is required when decoding, so this default matters only for records built in code.
    bool connected = false;
    std::vector<std::string> missing;
    std::vector<std::string> requires_;
    // Each element is decoded by DesktopAction's own table; a bad one fails with a path such as
    // actions[2].label.
    std::vector<DesktopAction> actions;
    std::optional<std::string> note;
    std::optional<Onboarding> onboarding;
    std::optional<Connection> connection;

    static constexpr auto fields() {
        using R = DesktopConnector;
        // `requires` is a C++20 keyword, so its member carries a trailing underscore.
        return std::make_tuple(field("id", &R::id), field("name", &R::name),
                               field("summary", &R::summary), field("guidance", &R::guidance),
                               field("connected", &R::connected), field("missing", &R::missing),
                               field("requires", &R::requires_), field("actions", &R::actions),
                               field("note", &R::note), field("onboarding", &R::onboarding),
                               field("connection", &R::connection));
    }
    bool operator==(const DesktopConnector&) const = default;
};

}  // namespace tessary::model
