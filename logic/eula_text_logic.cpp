/*
 * Holds the whole agreement as a fixed table of string literals and hands it out in two ways, one
 * paragraph at a time by index or joined into a single string. Both ways read the same table, so
 * the wording cannot differ between them. The table is constant and no other state is kept, so the
 * functions can be called in any order and as often as needed. Within the table only a comma ends
 * a paragraph: the quoted lines of one paragraph have none between them and join into one literal.
 */
#include "logic/eula_text_logic.h"

namespace {

// The ten paragraphs in order: heading, parties, consent, reserved rights,
// licence, acknowledgements, export, governing law, warranty and liability,
// entire agreement. Each is one line; the text box wraps them.
const char* const kPieces[kEULAPieceCount] = {
    "RAVELOR END USER LICENSE AGREEMENT\n\n",
    "This End User License Agreement (the \"Agreement\") is a legal agreement between you, "
    "either an individual or a single entity, and the makers of Ravelor (\"we\" or \"us\") "
    "for the Ravelor software, which includes the Ravelor setup program, the Ravelor "
    "client, agent and server modules, their updates, and any files and documentation that "
    "come with them (together, the \"Software\"). Please read it carefully before you go "
    "on.\n\n",
    "BY INSTALLING, ENABLING OR USING THE SOFTWARE, YOU AGREE TO BE BOUND BY THE TERMS OF "
    "THIS AGREEMENT. IF YOU DO NOT AGREE TO THESE TERMS, DO NOT INSTALL, ENABLE OR USE THE "
    "SOFTWARE, AND REMOVE IT FROM YOUR COMPUTER. YOUR CONTINUED USE OF THE SOFTWARE AFTER "
    "ANY UPDATE CONFIRMS THAT YOU ACCEPT THIS AGREEMENT AS IT THEN STANDS.\n\n",
    "ALL RIGHTS NOT EXPRESSLY GRANTED TO YOU IN THIS AGREEMENT ARE RESERVED BY US AND OUR "
    "LICENSORS.\n\n",
    "License. Subject to this Agreement, we grant you a personal, non-exclusive, "
    "non-transferable and revocable license to install and use the Software on computers "
    "that you own or control, solely to take part in online games that use the Ravelor "
    "service. You may not sell, rent, lend, sublicense or otherwise distribute the "
    "Software, and you may not copy, modify, decompile, disassemble or reverse engineer it, "
    "or remove any notice from it, except to the extent that the law expressly permits "
    "despite this limitation.\n\n",
    "Acknowledgements. You understand and agree that: (a) the Software is optional, and "
    "game servers that use the Ravelor service may refuse to let you play on them unless "
    "the Software is installed, enabled and up to date; (b) the Software updates itself and "
    "its modules from time to time, without notice to you, and an update may add, change or "
    "remove features; (c) in order to detect and prevent cheating, the Software inspects "
    "your computer while it is enabled, including the programs and processes that are "
    "running, the files and memory that belong to or interact with the game, the devices "
    "attached to your computer, and your computer's network address and configuration; (d) "
    "the Software reports the information gathered in this way to the Ravelor servers and "
    "to the operators of the game servers you connect to, and such information may be "
    "stored and reviewed by us and by those operators; (e) the Software may capture images "
    "of your screen while you play (screenshots) and transfer them to the Ravelor servers "
    "and to the operators of the game servers you connect to, and those images may show "
    "anything that is on your screen at that time; (f) the information and images described "
    "above may be used to decide whether you have cheated, and such decisions may lead to "
    "your removal or exclusion from game servers that use the Ravelor service, for a "
    "limited time or permanently; (g) we do not control the game servers, their operators "
    "or the decisions they make, and we are not responsible for them; and (h) you will not "
    "attempt to disable, bypass, interfere with or deceive the Software, and you will not "
    "help anyone else to do so. You accept the inspection, reporting and transfer described "
    "in this section as necessary for fair, cheat-free online play, and you confirm that "
    "you have the right to allow them on the computer on which you install the Software. If "
    "other people use that computer, you are responsible for telling them that the Software "
    "is installed and what it does.\n\n",
    "Export. The Software may be subject to the export control laws and regulations of the "
    "country in which it was made and of other countries. You agree to comply with all such "
    "laws and not to export, re-export or transfer the Software, directly or indirectly, to "
    "any country, entity or person to which such export is prohibited or restricted, or for "
    "any prohibited use, without first obtaining every licence those laws require.\n\n",
    "Governing law. This Agreement is governed by the laws of the place where we have our "
    "principal place of business, without regard to its rules on conflicts of law. Any "
    "dispute arising out of or relating to this Agreement or the Software shall be brought "
    "only before the competent courts of that place, and you consent to their jurisdiction. "
    "If any provision of this Agreement is held to be invalid or unenforceable, that "
    "provision shall be enforced to the greatest extent permitted, and the remaining "
    "provisions shall remain in full force and effect.\n\n",
    "DISCLAIMER OF WARRANTY AND LIMITATION OF LIABILITY. THE SOFTWARE IS PROVIDED \"AS IS\" "
    "AND \"AS AVAILABLE\", WITH ALL FAULTS AND WITHOUT WARRANTY OF ANY KIND. TO THE "
    "GREATEST EXTENT PERMITTED BY LAW, WE AND OUR LICENSORS DISCLAIM ALL WARRANTIES, "
    "EXPRESS OR IMPLIED, INCLUDING ANY IMPLIED WARRANTIES OF MERCHANTABILITY, FITNESS FOR A "
    "PARTICULAR PURPOSE, TITLE AND NON-INFRINGEMENT, AND ANY WARRANTY THAT THE SOFTWARE "
    "WILL BE UNINTERRUPTED, ERROR-FREE OR FREE OF HARMFUL COMPONENTS. IN NO EVENT SHALL WE "
    "OR OUR LICENSORS BE LIABLE FOR ANY INDIRECT, INCIDENTAL, SPECIAL, CONSEQUENTIAL OR "
    "PUNITIVE DAMAGES, OR FOR ANY LOSS OF DATA, PROFITS, GOODWILL OR USE, ARISING OUT OF OR "
    "RELATING TO THIS AGREEMENT OR THE USE OF OR INABILITY TO USE THE SOFTWARE, EVEN IF WE "
    "HAVE BEEN ADVISED OF THE POSSIBILITY OF SUCH DAMAGES. OUR TOTAL LIABILITY FOR ALL "
    "CLAIMS SHALL NOT EXCEED THE AMOUNT YOU PAID FOR THE SOFTWARE, IF ANY. SOME "
    "JURISDICTIONS DO NOT ALLOW THESE EXCLUSIONS OR LIMITATIONS, SO SOME OF THEM MAY NOT "
    "APPLY TO YOU.\n\n",
    "Entire agreement. This Agreement is the entire agreement between you and us about the "
    "Software and replaces any earlier understanding on that subject.\n",
};

}  // namespace

// The index is tested before the table is read, so 0 gives the heading, 9 the entire-agreement
// paragraph, and -1 or 10 an empty string rather than a read outside the array. The result is
// never null and can be printed as it stands. No paragraph is empty, so an empty string also tells
// a loop that it has passed the end. The pointer refers to a literal that lasts as long as the
// program: the caller may keep it, but must not free it or write to it.
const char* EULAPiece(int index) { return index >= 0 && index < kEULAPieceCount ? kPieces[index] : ""; }

// Builds a new string on each call, which belongs to the caller; changing it leaves the table as
// it was. EULAPiece gives the same text without a copy.
std::string EULAText() {
  // Nothing is put between the pieces, as each brings its own line feeds: the two that end the
  // heading close its line and leave one blank line before the next paragraph.
  std::string text;
  // The loop visits every slot of the array, and the array's size is kEULAPieceCount, not the
  // number of paragraphs written. With a paragraph taken out and the count left at 10, the last
  // slot would be null, and appending a null pointer to a std::string is undefined behaviour.
  // Losing the comma between two paragraphs does the same, as they merge into one entry. A
  // paragraph added without raising the count does not compile.
  for (const char* piece : kPieces) text += piece;
  return text;
}
