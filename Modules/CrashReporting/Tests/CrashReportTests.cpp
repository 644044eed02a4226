#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <string>
#include "Modules/CrashReporting/CrashReport.h"

namespace
{
// Every common member, by hand, in the endpoint's order, of the report the test builds.
const char kCommonMembers[] =
    "{\"app_build\":\"42\",\"install_mode\":\"\",\"install_store\":\"\",\"name\":\"com.test.app\",\"version\":\"1.2\",\"build_guid\":\"\","
    "\"build_tags\":[\"a\",\"b\"],\"client_report_id\":\"00112233445566778899aabbccddeeff\",\"client_ts\":1600000000123,"
    "\"userid\":\"u\\\"1\",\"debug_device\":true,\"cpu\":\"x86_64\",\"cpu_count\":4,\"cpu_freq\":0,\"device_info_flags\":3221227584,"
    "\"device_model\":\"\",\"device_ram\":2048,\"screen_size\":\"750 x 1334\",\"screen_dpi\":0,\"refresh_rate\":0,\"sensor_flags\":134,"
    "\"system_language\":\"en\",\"device_type\":1,\"device_vram\":0,\"enabled_vr_devices\":[],\"gpu_api\":17,\"gpu_caps\":0,"
    "\"gpu_copy_texture_support\":0,\"gpu_device_id\":-1,\"gpu_vendor_id\":0,\"gpu_driver\":\"\",\"gpu_max_cubemap_size\":0,"
    "\"gpu_max_texture_size\":0,\"gfx\":\"\",\"gpu_render_texture_support\":0,\"gpu_shader_caps\":0,"
    "\"gpu_supported_render_target_count\":0,\"gpu_texture_format_support\":0,\"gpu_vendor\":\"\",\"gpu_version\":\"\","
    "\"is_editor\":false,\"is_fullscreen\":false,\"is_wsar_remote\":false,\"is_ar_app\":false,\"localprojectid\":\"\",\"os_family\":0,"
    "\"os\":\"\",\"platform\":\"iPhonePlayer\",\"platformid\":8,\"appid\":\"\",\"screen_orientation\":0,\"scripting_backend\":\"MORVEL\","
    "\"sessionid\":18446744073709551615,\"sdk_ver\":\"\",\"sdk_ver_full\":\"\",\"vr_device_name\":\"\",\"vr_device_model\":\"\","
    "\"counter\":1";

CrashReport SampleReport()
{
    CrashReport report;
    report.appBuild = "42";
    report.name = "com.test.app";
    report.version = "1.2";
    report.buildTags = {"a", "b"};
    report.clientReportId = "00112233445566778899aabbccddeeff";
    report.clientTs = 1600000000123ull;
    report.userId = "u\"1";
    report.debugDevice = true;
    report.cpu = "x86_64";
    report.cpuCount = 4;
    report.deviceInfoFlags = 0xC0000840u;
    report.deviceRam = 2048;
    report.screenSize = "750 x 1334";
    report.sensorFlags = 0x86;
    report.systemLanguage = "en";
    report.deviceType = 1;
    report.gpuApi = 17;
    report.gpuDeviceId = -1;
    report.platform = "iPhonePlayer";
    report.platformId = 8;
    report.scriptingBackend = "MORVEL";
    report.sessionId = 18446744073709551615ull;
    return report;
}
} // namespace

TEST(CrashReportJson, CommonMembersComeInTheirOrderThenBothListsAlways)
{
    const CrashReport report = SampleReport();
    EXPECT_EQ(report.ToJSON(), std::string(kCommonMembers) + ",\"log_messages\":[],\"user_metadata\":[]}");
}

TEST(CrashReportJson, AnExceptionAndANativeCrashSitBetweenTheCounterAndTheLists)
{
    CrashReport report = SampleReport();
    report.SetHasManagedException(true);
    report.GetManagedException().SetType("System.Exception");
    report.GetManagedException().SetMessage("boom");
    report.GetManagedException().SetStackTrace("at A()\n");
    report.SetHasNativeCrash(true);
    CrashReportNativeCrash& native = report.GetNativeCrash();
    native.signalName = "SIGSEGV";
    native.signalCode = "SEGV_MAPERR";
    native.signalAddress = 16;
    CrashReportThread thread;
    thread.number = 7;
    thread.crashed = true;
    CrashReportFrame frame;
    frame.imageUUID = "ab";
    frame.imageName = "brellix";
    frame.imageBase = 4194304;
    frame.userImage = true;
    frame.absolutePC = 4194320;
    frame.relativePC = 16;
    ASSERT_TRUE(thread.AddFrame(frame));
    ASSERT_TRUE(native.AddThread(thread));
    report.AddLogMessage(CrashReportLogEntry("hello", 5, 6, -1));
    report.AddMetadata("k", "v");
    const std::string expected = std::string(kCommonMembers) +
                                 ",\"managed_exception\":{\"type\":\"System.Exception\",\"message\":\"boom\",\"stack_trace\":\"at A()\\n\"}"
                                 ",\"native_crash\":{\"signal_name\":\"SIGSEGV\",\"signal_code\":\"SEGV_MAPERR\",\"signal_address\":16,\"signal_pc\":0,"
                                 "\"threads\":[{\"number\":7,\"name\":\"\",\"crashed\":true,\"frames\":[{\"image_uuid\":\"ab\",\"image_name\":\"brellix\","
                                 "\"image_base_address\":4194304,\"pdb_name\":\"\",\"is_user_image\":true,\"absolute_pc\":4194320,\"relative_pc\":16,"
                                 "\"managed\":false,\"managed_frame_desc\":\"\"}]}]}"
                                 ",\"log_messages\":[{\"message\":\"hello\",\"ts\":5,\"frame\":6,\"type\":-1}]"
                                 ",\"user_metadata\":[{\"key\":\"k\",\"value\":\"v\"}]}";
    EXPECT_EQ(report.ToJSON(), expected);
}

TEST(CrashReportRecord, AFreshRecordCountsOnceAndHasItsOwnId)
{
    const CrashReport first, second;
    EXPECT_EQ(first.counter, 1u);
    EXPECT_EQ(first.clientReportId.size(), 32u);
    EXPECT_EQ(first.clientReportId.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first.clientReportId, second.clientReportId);
    rapidjson::Document parsed;
    parsed.Parse(first.ToJSON().c_str());
    ASSERT_FALSE(parsed.HasParseError());
    EXPECT_TRUE(parsed["counter"].IsUint());
    EXPECT_FALSE(parsed.HasMember("managed_exception"));
    EXPECT_FALSE(parsed.HasMember("native_crash"));
}

TEST(CrashReportRecord, TextsAreCutAtTheirLimitsOnAWholeCharacter)
{
    const std::string exact(1024, 'm');
    CrashReportException exception;
    exception.SetMessage(exact);
    EXPECT_EQ(exception.GetMessage(), exact);
    exception.SetMessage(exact + "x");
    EXPECT_EQ(exception.GetMessage(), exact);
    exception.SetMessage(std::string(5000, 'm'));
    EXPECT_EQ(exception.GetMessage().size(), 1024u);
    exception.SetStackTrace(std::string(70000, 's'));
    EXPECT_EQ(exception.GetStackTrace().size(), 65535u);

    // 600 two-byte characters: the limit falls inside the 513th, which goes whole.
    std::string twoByte;
    for (int i = 0; i < 600; ++i)
        twoByte += "\xc3\xa9";
    exception.SetMessage(twoByte);
    EXPECT_EQ(exception.GetMessage(), twoByte.substr(0, 1024));
    exception.SetMessage("a" + twoByte);
    EXPECT_EQ(exception.GetMessage(), "a" + twoByte.substr(0, 1022));
    const CrashReportLogEntry entry("a" + twoByte, 0, 0, 0);
    EXPECT_EQ(entry.GetMessage().size(), 1023u);
    CrashReport report;
    report.SetHasManagedException(true);
    report.GetManagedException().SetMessage("a" + twoByte);
    rapidjson::Document parsed;
    parsed.Parse(report.ToJSON().c_str());
    EXPECT_FALSE(parsed.HasParseError());
    // A four-byte character at the stack trace's limit.
    std::string trace(65533, 's');
    trace += "\xf0\x9f\x98\x80";
    exception.SetStackTrace(trace);
    EXPECT_EQ(exception.GetStackTrace(), std::string(65533, 's'));
}

TEST(CrashReportRecord, ThreadsAndFramesStopAtTheirLimits)
{
    CrashReportThread thread;
    size_t taken = 0;
    for (int i = 0; i < 3000; ++i)
        taken += thread.AddFrame(CrashReportFrame());
    EXPECT_EQ(taken, 2048u);
    EXPECT_EQ(thread.GetFrames().size(), 2048u);
    CrashReportNativeCrash native;
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(native.AddThread(CrashReportThread()));
    EXPECT_FALSE(native.AddThread(CrashReportThread()));
    EXPECT_EQ(native.GetThreads().size(), 1024u);
}
