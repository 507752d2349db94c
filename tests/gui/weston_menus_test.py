"""Bound menu items chosen from the keyboard under Weston (its X11 backend nested in a private
Xvfb, which gives it a seat), with the pages of the X11 menu tests: the menu bar opened with F10
and its first item chosen, and an item's accelerator, each call the function the page bound.
The pointer is not used on the menus: a Wayland client's accessible objects tell no position
on the screen, so the test cannot find an item to click."""

import unittest

import harness
import weston
from menus_test import MAIN_PAGE


class WestonMenusTest(unittest.TestCase):
    def setUp(self):
        if weston.available():
            self.skipTest(weston.available())

    def test_bound_items_chosen_from_the_keyboard_call_the_main_page(self):
        public = harness.fixture({"index.html": weston.reporting(MAIN_PAGE)})
        with harness.Desktop() as desktop, weston.Weston(desktop) as compositor, \
                weston.WestonApp(compositor, public) as app:
            seat = weston.Seat(compositor, app)
            seat.wait_for_title("^ready #1$")
            seat.focus()
            for key, report in (("a", 2), ("c", 3)):
                seat.press(key)
                self.assertEqual(seat.wait_for_title(rf"#{report}$"), f"changed {{}} #{report}")
            # F10 opens the first menu with its first item, About, selected; Return chooses it
            # once the menu is on the screen (it covers some of the page), as the menu takes the
            # keyboard only then. A press that goes unheard on a busy machine is made again.
            page_shown = lambda: sum(1 for colour in seat.screen().values() if colour == weston.PAGE_COLOUR)
            whole_page = page_shown()
            seat.press_until("F10", lambda: page_shown() < whole_page, "the menu shown over the page")
            seat.press_until("Return", lambda: seat.titles()[-1].endswith("#4"), "About chosen")
            self.assertEqual(seat.titles()[-1], "about chosen {} #4")
            seat.press("ctrl+w")
            self.assertEqual(seat.wait_for_title("#5$"), "close chosen {} #5")
            seat.press("z")
            self.assertRegex(seat.wait_for_title("#6$"), r"^size \d+x\d+ #6$",
                             "a bound Close Window item leaves the window open")

    def test_items_chosen_with_the_pointer(self):
        self.skipTest("cannot apply under Wayland: a Wayland client's accessible objects tell no "
                      "position on the screen, so there is no menu item to aim the pointer at")


if __name__ == "__main__":
    harness.main()
