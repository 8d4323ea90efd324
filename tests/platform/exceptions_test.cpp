/*
 * Checks kz_exception and its subclasses: the report print writes (captured by report_of), what()
 * through both the class and std::exception, constructor defaults, what fire does for each action
 * value, and that raise throws a copy that keeps the subclass type. It also checks that kz_error
 * and CommandLineException are not caught as kz_exception, and that BufferTooSmallException and
 * kz_error keep their own text after copies and after the source is gone. Death tests cover
 * ACTION_PRINT_EXIT and skip_to_tab reaching the end of a line or text.
 */
#include "platform/exceptions.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <typeinfo>
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::StdoutCapture;

namespace {

// Returns exactly what print writes; also used as the expected output of fire.
std::string report_of(const kz_exception& e) {
  StdoutCapture capture;
  e.print();
  return capture.finish();
}

}  // namespace

TEST(ExceptionReport, LayoutOfEachField) {
  struct Case {
    const char* name;
    std::function<kz_exception()> make;
    std::string report;
    std::string what;
  };
  // A report is two newlines, the title, the code, an optional Location line, then message, detail
  // and wide detail each on its own line when present, ending in three newlines.
  const std::vector<Case> cases = {
      {"detail and code", [] { return kz_exception("abc", 7); },
       "\n\nException Encountered: Generic Exception\nError Code: 7\nabc\n\n\n", "abc"},
      {"negative code and message", [] { return kz_exception(-4, "went wrong"); },
       "\n\nException Encountered: Generic Exception\nError Code: -4\nwent wrong\n\n\n", "went wrong"},
      {"message alone", [] { return kz_exception("only message"); },
       "\n\nException Encountered: Generic Exception\nError Code: 0\nonly message\n\n\n", "only message"},
      {"every field",
       [] {
         // The UTF-16 path is printed after the detail as plain text.
         kz_exception e("the message", u"/data/swap file", 13);
         e.detail = "more detail";
         e.title = "Some Title";
         e.location = "Thing::op()";
         return e;
       },
       "\n\nException Encountered: Some Title\nError Code: 13\nLocation: Thing::op()\nthe message\nmore detail\n"
       "/data/swap file\n\n\n",
       "the message"},
      // Nothing but a path: the title stands in for the missing message.
      {"file error",
       [] { return kz_exception(FileIO::FileException(2, nullptr, "/no/such/file", "Unable to open file.")); },
       "\n\nException Encountered: Unable to open file.\nError Code: 2\n/no/such/file\n\n\n", "Unable to open file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz_exception e = c.make();
    EXPECT_EQ(report_of(e), c.report);
    EXPECT_STREQ(e.what(), c.what.c_str());
    // what() through a std::exception reference must give the same text, so it is the overriding
    // function.
    const std::exception& base = e;
    EXPECT_STREQ(base.what(), c.what.c_str());
  }
}

TEST(ExceptionReport, ConstructorDefaults) {
  // With a text and a code, the text is stored as detail, not message, yet what() still returns
  // it; the defaults are ACTION_PRINT_THROW, the "Generic Exception" title and no location.
  kz_exception a("abc", 7);
  EXPECT_EQ(a.code, 7);
  EXPECT_EQ(a.message, nullptr);
  EXPECT_EQ(a.action, ACTION_PRINT_THROW);
  EXPECT_STREQ(a.title, "Generic Exception");
  EXPECT_EQ(a.location, nullptr);

  // A lone text is the message, so the detail stays empty and the code is 0.
  kz_exception b("m");
  EXPECT_EQ(b.code, 0);
  EXPECT_TRUE(b.detail.empty());

  kz_exception c("m", u"wide", 9);
  EXPECT_EQ(c.code, 9);
  EXPECT_EQ(c.wide_detail, u"wide");

  // File errors keep their path as UTF-16, non-ASCII characters included.
  FileIO::FileException f(13, "open()", "dir/\xC3\xA9\xF0\x9F\x98\x80", "Unable to create file.");
  EXPECT_EQ(f.wide_detail, u"dir/\u00E9\U0001F600");
  EXPECT_EQ(f.code, 13);
  EXPECT_EQ(f.action, ACTION_THROW);
  EXPECT_STREQ(f.location, "open()");
}

TEST(ExceptionFire, ActionsIgnoreThrowAndPrintThrow) {
  // Out-of-range actions behave as the nearest valid one.
  struct Case {
    s32_t action;
    bool throws;
    int reports;  // reports printed by fire itself
  };
  // Action 0 and below do nothing, 2 throws silently, and 3 and 9 print one report and then throw.
  const Case cases[] = {{-5, false, 0}, {0, false, 0}, {2, true, 0}, {3, true, 1}, {9, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    kz_exception e("boom", 5);
    e.action = c.action;
    bool thrown = false;
    StdoutCapture capture;
    try {
      e.fire();
    } catch (const kz_exception& caught) {
      thrown = true;
      EXPECT_STREQ(caught.what(), "boom");
      EXPECT_EQ(caught.code, 5);
    }
    std::string out = capture.finish();
    EXPECT_EQ(thrown, c.throws);
    // Expected output is one report, or nothing when the action printed none.
    EXPECT_EQ(out, c.reports ? report_of(e) : std::string());
  }
}

TEST(ExceptionFireDeathTest, PrintExitEndsWithCodeOne) {
  kz_exception e("fatal detail", 3);
  e.action = ACTION_PRINT_EXIT;
  // e is copied into the death-test child; fire there prints the report and exits with 1.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        e.fire();
      },
      testing::ExitedWithCode(1),
      kzp_test::starts_with_text("\n\nException Encountered: Generic Exception\nError Code: 3\nfatal detail\n\n\n"));
}

// Each subclass is raised through a base pointer; the caught copy must carry the subclass's type,
// code and title, whether caught as kz_exception or as std::exception. as_standard shows the
// second raise threw at all.
TEST(ExceptionFamily, RaisedCopiesKeepTheirClass) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<kz_exception>()> make;
    const std::type_info& type;
  };
  const std::vector<Case> cases = {
      {"file", [] { return std::make_unique<FileIO::FileException>(2, nullptr, "p", "Unable to open file."); },
       typeid(FileIO::FileException)},
      {"parse", [] { return std::make_unique<Serialization::ParseException>(); },
       typeid(Serialization::ParseException)},
      {"thread", [] { return std::make_unique<Threads::ThreadException>(11, "Unable to create thread."); },
       typeid(Threads::ThreadException)},
      {"raid", [] { return std::make_unique<kz_R03_exception>("Access Denied", u"p", 13); }, typeid(kz_R03_exception)},
      {"transform", [] { return std::make_unique<InvalidTransformParametersException>(); },
       typeid(InvalidTransformParametersException)},
      {"convolution", [] { return std::make_unique<ConvolutionTooSmallException>("FFT", 100, 50); },
       typeid(ConvolutionTooSmallException)},
      {"buffer", [] { return std::make_unique<BufferTooSmallException>("f()", 1, 2); },
       typeid(BufferTooSmallException)},
      {"unsupported", [] { return std::make_unique<UnsupportedValueException>("f()", "Zero was encountered."); },
       typeid(UnsupportedValueException)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kz_exception> e = c.make();
    // Through the base: the thrown copy still has the subclass's type.
    try {
      e->raise();
    } catch (const kz_exception& caught) {
      EXPECT_EQ(typeid(caught), c.type);
      EXPECT_EQ(caught.code, e->code);
      EXPECT_STREQ(caught.title, e->title);
    }
    bool as_standard = false;
    try {
      e->raise();
    } catch (const std::exception& caught) {
      as_standard = true;
      EXPECT_EQ(typeid(caught), c.type);
      EXPECT_STRNE(caught.what(), "");
    }
    EXPECT_TRUE(as_standard);
  }
}

TEST(ExceptionFamily, FieldValuesOfTheSubclasses) {
  Serialization::ParseException p;
  // The three shared parse_error objects must match a default ParseException field for field.
  EXPECT_EQ(p.code, 1);
  EXPECT_STREQ(p.title, "Unexpected end of string.");
  EXPECT_EQ(p.action, ACTION_PRINT_EXIT);
  for (const Serialization::ParseException* s :
       {&Serialization::parse_error_end_of_text, &Serialization::parse_error_end_of_line,
        &Serialization::parse_error_bad_digit}) {
    EXPECT_EQ(s->code, 1);
    EXPECT_STREQ(s->title, "Unexpected end of string.");
    EXPECT_EQ(s->action, ACTION_PRINT_EXIT);
  }

  InvalidTransformParametersException t;
  EXPECT_EQ(t.code, 0);
  EXPECT_STREQ(t.message, "Transform length is too small.");
  EXPECT_EQ(t.action, ACTION_THROW);

  // Arguments are the location, the needed bits and the capacity; the message stays null and the
  // title carries the text.
  ConvolutionTooSmallException c("FFT", 100, 50);
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.message, nullptr);
  EXPECT_STREQ(c.title, "Convolution length is too small.");
  EXPECT_EQ(c.action, ACTION_PRINT_EXIT);
  EXPECT_STREQ(c.location, "FFT");
  EXPECT_EQ(c.needed_bits, 100u);
  EXPECT_EQ(c.capacity, 50u);

  UnsupportedValueException u("BasicInt::f()", "A negative value was encountered.");
  EXPECT_EQ(u.code, 1);
  EXPECT_STREQ(u.title, "Value is unsupported.");
  EXPECT_EQ(u.action, ACTION_PRINT_EXIT);

  Threads::ThreadException th(11, "Wait for thread has failed.");
  EXPECT_EQ(th.code, 11);
  EXPECT_STREQ(th.title, "Wait for thread has failed.");
  EXPECT_EQ(th.action, ACTION_PRINT_EXIT);
}

TEST(ExceptionFamily, OutsideErrorsAreNotLibraryExceptions) {
  // The inner handler catches kz_exception and the outer one std::exception; true only when the
  // inner one takes it, and a throw of neither kind would escape the lambda.
  auto caught_as_library = [](const std::function<void()>& f) {
    try {
      try {
        f();
      } catch (const kz_exception&) {
        return true;
      }
    } catch (const std::exception&) {
      return false;
    }
    return false;
  };
  EXPECT_FALSE(caught_as_library([] { throw kz_error(kz_exception("x"), nullptr); }));
  EXPECT_FALSE(caught_as_library([] { throw CommandLine::CommandLineException("Expected more parameters."); }));
  EXPECT_TRUE(caught_as_library([] { UnsupportedValueException("f", "Zero was encountered.").raise(); }));

  CommandLine::CommandLineException cl("Expected more parameters.");
  EXPECT_STREQ(cl.what(), "Expected more parameters.");
}

TEST(ExceptionFamily, WrappedErrorExplainsItself) {
  // With an explanation, a standard handler sees it.
  kz_error renamed(FileIO::FileException(13, nullptr, "a.sf", "Unable to open file."),
                   "File renaming exceptions are unrecoverable because the swap file\n"
                   "cannot be reliably returned to a consistent state.");
  // With an explanation, what() through std::exception returns it, while cause still holds the
  // wrapped error's code.
  EXPECT_STREQ(static_cast<const std::exception&>(renamed).what(),
               "File renaming exceptions are unrecoverable because the swap file\n"
               "cannot be reliably returned to a consistent state.");
  EXPECT_EQ(renamed.cause.code, 13);

  // Without one, the cause's message.
  kz_exception cause(0, "BigFloat::add_ip(): Magnitude is out of range.");
  try {
    throw kz_error(cause, nullptr);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "BigFloat::add_ip(): Magnitude is out of range.");
  }

  // A cause cut from a buffer error keeps its text after the original is gone.
  std::unique_ptr<kz_error> wrapped;
  {
    // The original's text is overwritten and the original destroyed before the check, and the
    // wrapper is freed after being copied, so the copy's what() must come from text the copy owns.
    BufferTooSmallException original("f()", 10, 11);
    wrapped = std::make_unique<kz_error>(original, nullptr);
    original.text.assign(100, 'x');
  }
  kz_error copy = *wrapped;
  wrapped.reset();
  EXPECT_STREQ(copy.what(), "    Buffer Size  : 10\n    Required Size: 11\n");
}

TEST(BufferTooSmall, ReportThrowAndCopies) {
  const std::string text = "    Buffer Size  : 10\n    Required Size: 11\n";
  StdoutCapture capture;
  bool thrown = false;
  try {
    // throw_BufferTooSmall prints the report before throwing, as the captured output shows, and
    // message points into the exception's own text.
    throw_BufferTooSmall("BasicInt::operator+=()", 10, 11);
  } catch (const BufferTooSmallException& e) {
    thrown = true;
    EXPECT_EQ(e.what(), text);
    EXPECT_EQ(e.buffer_size, 10u);
    EXPECT_EQ(e.required_size, 11u);
    EXPECT_EQ(e.message, e.text.c_str());
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(capture.finish(),
            "\n\nException Encountered: Buffer is too small.\nError Code: 1\nLocation: BasicInt::operator+=()\n" +
                text + "\n\n\n");

  // Copies and assignments refer to their own text, never the original's.
  auto original = std::make_unique<BufferTooSmallException>("f()", 1, 2);
  BufferTooSmallException copy(*original);
  BufferTooSmallException assigned("g()", 3, 4);
  assigned = *original;
  original->text.assign(64, 'x');
  original.reset();
  for (const BufferTooSmallException* e : {&copy, &assigned}) {
    EXPECT_EQ(e->message, e->text.c_str());
    EXPECT_STREQ(e->what(), "    Buffer Size  : 1\n    Required Size: 2\n");
    EXPECT_STREQ(e->location, "f()");
  }
}

TEST(RaidError, ReportsTextAndPathThenThrows) {
  struct Case {
    s32_t code;
    const char* text;
  };
  const Case cases[] = {
      {ENODEV, "The device has been disconnected."}, {ENOENT, "Path does not exist."}, {ENOSPC, "Disk is Full"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    StdoutCapture capture;
    bool thrown = false;
    try {
      // raise_raid_error prints the "Raid-File 0/3 Exception" report with the code's text and the
      // path, then throws kz_R03_exception carrying both.
      raise_raid_error(c.code, u"/mnt/disk1/kqs-00-0");
    } catch (const kz_R03_exception& e) {
      thrown = true;
      EXPECT_EQ(e.code, c.code);
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_EQ(e.wide_detail, u"/mnt/disk1/kqs-00-0");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(capture.finish(), "\n\nException Encountered: Raid-File 0/3 Exception\nError Code: " +
                                    std::to_string(c.code) + "\n" + c.text + "\n/mnt/disk1/kqs-00-0\n\n\n");
  }
}

TEST(SkipToTab, StopsAfterTheTab) {
  // The cursor ends just past the first tab: the tab is at index 8, so it stops at 9; from index
  // 16, the start of "next", it stops at 21, on 'x'.
  const char* text = "key name\tvalue\r\nnext\tx";
  const char* cursor = text;
  Serialization::skip_to_tab(cursor);
  EXPECT_EQ(cursor, text + 9);
  EXPECT_EQ(*cursor, 'v');
  cursor = text + 16;
  Serialization::skip_to_tab(cursor);
  EXPECT_EQ(*cursor, 'x');
}

TEST(SkipToTabDeathTest, EndOfLineOrTextIsFatal) {
  // The parse error has no message or detail, so the report ends after the code line.
  const std::string report = "\n\nException Encountered: Unexpected end of string.\nError Code: 1\n\n\n";
  // A newline before any tab, no tab at all, and an empty text must each end the process with this
  // report.
  for (const char* text : {"key\nvalue", "key", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          const char* cursor = text;
          Serialization::skip_to_tab(cursor);
        },
        testing::ExitedWithCode(1), kzp_test::starts_with_text(report));
  }
}
