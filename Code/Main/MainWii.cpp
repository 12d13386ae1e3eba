/*
 * Supplies the Wii disc-error texts and starts the fonts with a default font held in memory.
 * Initialise hands the message table to the screen code and adds OnFileSystemMounted to the mount
 * callback, so the font work waits until that callback runs. The texts are chosen by language and
 * territory, converted from UTF-8 to the engine's encoding on first use and then cached, since
 * what is handed out is a bare pointer into the cache.
 */
#include "Code/Main/MainWii.h"

#include "Code/Main/DefaultFont.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/WII/MSScreenHomeMenu.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQText/ZQFontEncode.h"

#include <cstring>
#include <string>

// Has no extension. OnFileSystemMounted maps this same name with .fnt and .ast added, so a change
// here must be made there too.
const char* const tMainWii::DEFAULT_FONT = "fonts\\header_480";

namespace
{
// The messages as written (UTF-8): asking for the disc (shown for no disc and for a wrong disc), the disc that
// cannot be read, and the fatal error.
struct tDiskMessages
{
    const char* pInsert;
    const char* pCannotRead;
    const char* pFatal;
};

// English, French and Spanish have a second wording for the Americas; here the two differ only in
// how the Eject Button is written.
const tDiskMessages kEnglishAmericas = {
    "Please insert the Quendra disc.",
    "The disc could not be read.\nRefer to the Wii Operations Manual for details.",
    "An error has occurred.\n\nPress the Eject Button, remove the disc, and turn off the power to the console. Please "
    "read the Wii Operations Manual for further instructions.",
};
const tDiskMessages kEnglishOther = {
    "Please insert the Quendra disc.",
    "The disc could not be read.\nRefer to the Wii Operations Manual for details.",
    "An error has occurred.\n\nPress the EJECT Button, remove the disc, and turn off the power to the console. Please "
    "read the Wii Operations Manual for further instructions.",
};
const tDiskMessages kFrenchAmericas = {
    "Veuillez insérer le disque Quendra.",
    "Impossible de lire le disque.\nVeuillez vous référer au mode d'emploi de la Wii pour plus de détails.",
    "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et éteignez la console. Veuillez vous "
    "référer au mode d'emploi de la Wii pour plus de détails.",
};
const tDiskMessages kFrenchOther = {
    "Veuillez insérer le disque Quendra.",
    "Impossible de lire le disque.\nVeuillez vous référer au mode d'emploi Wii pour plus de détails.",
    "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et éteignez la console. Veuillez vous "
    "référer au mode d'emploi Wii pour plus de détails.",
};
const tDiskMessages kSpanishAmericas = {
    "Por favor, inserta el disco Quendra.",
    "No se puede leer el disco.\nConsulta el manual de operaciones de la consola Wii para obtener más información.",
    "Ocurrió un Error.\n\nOprime el Botón EJECT, saca el disco y apaga la consola. Consulta el manual de operaciones "
    "de la consola Wii para obtener más información.",
};
const tDiskMessages kSpanishOther = {
    "Inserta el disco de Quendra.",
    "No se puede leer el disco.\nConsulta el manual de instrucciones de la consola Wii para obtener más información.",
    "Se ha producido un error.\n\nPulsa el Botón EJECT, extrae el disco y apaga la consola. Consulta el manual de "
    "instrucciones de la consola Wii para obtener más información.",
};
// German and Italian have a single set each, used whatever the territory.
const tDiskMessages kGerman = {
    "Bitte schiebe die Quendra-Disc ein.",
    "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung, um weitere Informationen zu "
    "erhalten.",
    "Ein Fehler ist aufgetreten.\n\nDrücke den Ausgabeknopf, entnimm die Disc und schalte die Wii-Konsole aus. Bitte "
    "lies die Wii-Bedienungsanleitung, um weitere Informationen zu erhalten.",
};
const tDiskMessages kItalian = {
    "Inserisci il disco di Quendra.",
    "Impossibile leggere il disco.\nPer maggiori informazioni, consulta il manuale di istruzioni della console Wii.",
    "Si è verificato un errore.\n\nPremi il pulsante EJECT, estrai il disco e spegni la console. Per maggiori "
    "informazioni, consulta il manuale di istruzioni della console Wii.",
};

// The engine draws text in its own encoding; UTF-8 characters are converted one by one (the messages hold nothing
// beyond U+FFFF).
std::string ToEngineText(const char* pUtf8)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pUtf8);
    while (*p != 0)
    {
        uint32_t c = *p++;
        // The lead byte tells how many bytes follow: two from 0xE0 up, one from 0xC0 up, otherwise
        // none. For "é" (C3 A9), more is 1, the mask leaves 0x03, and the loop gives (0x03 << 6) |
        // 0x29 = 0xE9.
        int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        // Stops at any byte that is not a continuation byte. The terminating zero is one of these,
        // so a sequence cut short does not carry the read past the end of the string.
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        unsigned char encoded[4];
        const long length = ZQFont_EncodeChar(static_cast<uint16_t>(c), encoded);
        // Appended by the returned length, so the encoded bytes need no terminator.
        out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
    }
    return out;
}

// One table of four per message set, made once.
struct tEncodedMessages
{
    // Owns the bytes that Table points to. A copied object's Table would still point into the
    // strings of the original, so an object has to stay where it was made.
    std::string Texts[3];
    const char* Table[4];

    explicit tEncodedMessages(const tDiskMessages& rMessages)
    {
        Texts[0] = ToEngineText(rMessages.pInsert);
        Texts[1] = ToEngineText(rMessages.pCannotRead);
        Texts[2] = ToEngineText(rMessages.pFatal);
        // The insert text fills the first two entries, one for no disc and one for a wrong disc;
        // the unreadable disc and the fatal error follow. The order is fixed by position, as the
        // receiver gets only the array.
        Table[0] = Texts[0].c_str();
        Table[1] = Texts[0].c_str();
        Table[2] = Texts[1].c_str();
        Table[3] = Texts[2].c_str();
    }
};

// Finds the set by its address, not its contents, so the argument must be one of the constants
// above; a copy of one would give null.
const char** Encoded(const tDiskMessages& rMessages)
{
    // Each set is encoded on first use and kept for the program's life.
    static tEncodedMessages* s_pSets[8] = {};
    // The position here is also the index into s_pSets, so a new message set needs both arrays and
    // the loop bound enlarged together.
    const tDiskMessages* const sets[] = {&kEnglishAmericas, &kEnglishOther, &kFrenchAmericas, &kFrenchOther,
                                         &kSpanishAmericas, &kSpanishOther, &kGerman,         &kItalian};
    for (int i = 0; i < 8; ++i)
        if (sets[i] == &rMessages)
        {
            // Allocated once and never freed, which keeps the returned table valid for as long as
            // the screen code holds it.
            if (s_pSets[i] == nullptr)
                s_pSets[i] = new tEncodedMessages(rMessages);
            return s_pSets[i]->Table;
        }
    return nullptr;
}
} // namespace

const char** tMainWii::GetDiskErrorMessages(tZQSysLanguage Language, tZQSysTerritory Territory)
{
    // Every territory other than America takes the "Other" wording.
    const bool americas = Territory == ZQSYS_AMERICA;
    switch (Language)
    {
    case ZQSYS_GERMAN:
        return Encoded(kGerman);
    case ZQSYS_FRENCH:
        return Encoded(americas ? kFrenchAmericas : kFrenchOther);
    case ZQSYS_SPANISH:
        return Encoded(americas ? kSpanishAmericas : kSpanishOther);
    case ZQSYS_ITALIAN:
        return Encoded(kItalian);
    // A language without its own texts falls back to English, so the result is never null.
    default:
        return Encoded(americas ? kEnglishAmericas : kEnglishOther);
    }
}

void tMainWii::Initialise()
{
    MSScreenHomeMenu_SetHeap(16);
    MSScreen_SetDiskErrorMessages(GetDiskErrorMessages(ZQSys_GetLanguage(), ZQSys_GetTerritory()));
    g_ZQCB_MountExtendedFileSystems.AddFn(OnFileSystemMounted, nullptr);
}

// The default font is read from the program itself through memory files: the file names of its two files are
// mapped, for as long as the fonts start, to the keys under which the memory file system serves the blocks.
long tMainWii::OnFileSystemMounted(void*, void*)
{
    // Names the font only; its data is reached through the mapping set up below.
    ZQFont_SetDefault(DEFAULT_FONT, 0.5f);
    char fntPath[tMemoryFileSystem::MEMPATH_SIZE];
    char astPath[tMemoryFileSystem::MEMPATH_SIZE];
    ZQFile_CreateMemPath(DefaultFont_FntData(), DefaultFont_FntSize(), fntPath);
    ZQFile_CreateMemPath(DefaultFont_AstData(), DefaultFont_AstSize(), astPath);
    // Pairs of a file name and the path that replaces it, ended by a null.
    const char* remap[] = {"fonts\\header_480.fnt", fntPath, "fonts\\header_480.ast", astPath, nullptr};
    // The mapping must be in place before ZQFont_Initialise, which opens the font by its ordinary
    // file names.
    ZQFile_SetupNameRemapping(remap, false);
    ZQFont_Initialise(512);
    // Removed before the paths are released, because remap points into fntPath and astPath, which
    // are also local to this call.
    ZQFile_SetupNameRemapping(nullptr, false);
    ZQFile_ReleaseMemPath(fntPath);
    ZQFile_ReleaseMemPath(astPath);
    MSScreenHomeMenu_SetActivateCallback(StopWiiHomeMenuOpenCallback, nullptr);
    return 0;
}
