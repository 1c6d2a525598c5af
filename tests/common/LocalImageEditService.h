#pragma once

#include "common/LocalHttpServer.h"
#include "services/online/OnlineNetwork.h"
#include "services/online/OpenAIImageEditService.h"

// For as long as it lives, the image-edit service's requests go to a server of the test's own on
// the loopback address, which records them and answers as scripted.
class LocalImageEditService {
public:
    explicit LocalImageEditService(int timeoutMilliseconds = 10'000)
    {
        OnlineNetwork::allowInsecureLoopbackForTesting(true);
        OpenAIImageEditService::Configuration configuration;
        configuration.baseURL = server.baseUrl();
        configuration.timeoutMilliseconds = timeoutMilliseconds;
        OpenAIImageEditService::setConfiguration(configuration);
    }
    ~LocalImageEditService()
    {
        OpenAIImageEditService::setConfiguration({});
        OnlineNetwork::allowInsecureLoopbackForTesting(false);
    }
    LocalImageEditService(const LocalImageEditService&) = delete;
    LocalImageEditService& operator=(const LocalImageEditService&) = delete;

    LocalHttpServer server;
};
