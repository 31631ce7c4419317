// Shared fixture of the client's tests: a started client whose calls reach a scripted backend.
#pragma once

#include <gtest/gtest.h>

#include "../support/scripted_backend.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

class RestClientTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK); }
    void TearDown() override { deinitZAVRestClient(); }

    varnorv_test::ScriptedBackend backend_;
    varnorv_test::ScopedBackend installed_{&backend_};
};
