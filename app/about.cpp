/*
 * Prints the About screen as a fixed sequence of console lines, each under a colour letter, and
 * ends it by calling print_disclaimer. The disclaimer can also be printed on its own, and it
 * leaves the console colour at 'w' for whatever prints next.
 */
#include "app/about.h"
#include "app/identity.h"
#include "platform/console/console.h"

namespace tarnex {

using namespace kzp;

void print_about() {
  Console::println("\n", ' ');
  Console::println("tarnex", 'G');
  Console::println();

  // Lines printed from here without their own colour letter print under 'g', until
  // print_disclaimer sets another colour.
  Console::set_colour('g');
  Console::println_labelled("Version", version_text, ' ');
  Console::println();

  Console::print("tarnex", 'w');
  Console::println(" is a number crunching program that can compute");
  Console::println("various mathematical constants.", ' ');
  Console::println();

  Console::println("It was originally a small program specialized for computing the", ' ');
  Console::println("Euler-Mascheroni Constant.", ' ');
  Console::println("It has since gained the ability to compute other constants.", ' ');
  Console::println();

  Console::println("For all overclockers:", ' ');
  Console::print("tarnex");
  Console::println(" is a multi-threaded Pi benchmark that is written by a");
  Console::println("computer-enthusiast just like you. Enjoy :)", ' ');
  Console::println();

  // The disclaimer is the last part of the About screen, so it also supplies the colour reset that
  // the About text itself never does.
  print_disclaimer();
}

void print_disclaimer() {
  Console::println("Disclaimer:", 'Y');
  Console::println();

  Console::set_colour('T');
  Console::println("Performing large multi-threaded computations using this program may", ' ');
  Console::println("subject your computer to extremely high levels of stress for extended", ' ');
  Console::println("periods of time. To protect your computer, MAKE SURE that your hardware", ' ');
  Console::println("is stable and fit before performing large computations. I will take", ' ');
  Console::println("absolutely no responsibility for any damage that may be caused by this", ' ');
  Console::println("program.", ' ');
  Console::println();

  Console::println("This software is provided \"as is\", without any guarantee made to its", ' ');
  Console::println("suitability or fitness for any particular use. It may contain bugs so use", ' ');
  Console::println("of this program is at your own risk. I take no responsibility for any", ' ');
  Console::println("damage that may unintentionally be caused through its use.", ' ');

  // Puts the colour back to 'w' so that text printed after the disclaimer, by this function's
  // caller or by print_about's caller, does not keep 'T'.
  Console::set_colour('w');
}

}  // namespace tarnex
