// Slots: English, Dutch, German, French, Spanish, Italian, Danish, Swedish;
// "" has no translation and shows the English text.
#include "foundation/texts_kv.h"

namespace KvStrings {

// Buttons of message boxes (the VCL message box and the overlay GUI's).
const TLangText ButtonAbort(
    "&Abort", "&Afbreken", "&Abbrechen", "&Abandonner", "&Abortar", "&Interrompi", "&Afbryd", "&Ta bort");
// The eight arguments are matched to languages by position alone, so a translation put one place
// too far shows up under the wrong language with no error. Mind the commas as well: two adjacent
// string literals without a comma between them are joined into one, which leaves the constructor
// an argument short.
const TLangText ButtonAll("&All", "&Alles", "&Alle", "&Tous", "&Todos", "&Tutti", "&Alle", "&Alla");
// Cancel has no ampersand in any language, and the same goes for ButtonOK. By Windows custom these
// two buttons are reached with Esc and Enter, so they need no accelerator letter, and they leave
// the letters free for the other buttons in the row.
const TLangText ButtonCancel(
    "Cancel", "Annuleren", "Abbrechen", "Annuler", "Cancelar", "Annulla", "Annuller", "Avbryt");
// The _cp suffix stands on the literals that contain characters outside ASCII, here the German and
// Swedish texts, while pure ASCII texts go without it. Follow the same rule when editing: a
// translation that gains its first accented letter needs the suffix too.
const TLangText ButtonClose(
    "&Close", "&Sluiten", "&Schließen"_cp, "&Fermer", "&Cerrar", "&Chiudi", "&Luk", "&Stäng"_cp);
// The ampersand marks the letter after it as the accelerator and is not shown itself. It need not
// come first: Spanish "A&yuda" answers to Y, which leaves A to "&Abortar" when both buttons stand
// in one box.
const TLangText ButtonHelp("&Help", "&Help", "&Hilfe", "&Aide", "A&yuda", "&Guida", "&Hjælp"_cp, "&Hjälp"_cp);
const TLangText ButtonIgnore(
    "&Ignore", "&Negeren", "&Ignorieren", "&Ignorer", "&Omitir", "&Ignora", "&Ignorer", "&Ignorera");
// The accelerator is N in every language, which is why ButtonNoToAll has to mark a different
// letter.
const TLangText ButtonNo("&No", "&Nee", "&Nein", "&Non", "&No", "&No", "&Nej", "&Nej");
// The mark sits on the second letter in every language, because the first is already the
// accelerator of ButtonNo. In English, N picks "&No" and O picks "N&o to All"; in Dutch the pair
// is N and E. Moving the mark to the front would give two buttons of one box the same key.
const TLangText ButtonNoToAll(
    "N&o to All", "N&ee op alles", "N&ein für alle"_cp, "N&on pour tout", "N&o a todo", "N&o a tutti",
    "N&ej til alle", "N&ej till alla");
// Spanish is the one language that has its own word here. The other slots repeat "OK" in full
// rather than being left empty, so the table shows that the text was considered for them.
const TLangText ButtonOK("OK", "OK", "OK", "OK", "Aceptar", "OK", "OK", "OK");
const TLangText ButtonRetry(
    "&Retry", "&Opnieuw", "&Wiederholen", "&Réessayer"_cp, "&Reintentar", "&Riprova", "&Prøv igen"_cp,
    "&Försök igen"_cp);
// The marked letter differs by language: Y, then J for Dutch, German, Danish and Swedish, O for
// French, S for Spanish and Italian. Code that handles keys must take the letter from the text
// shown and not assume Y.
const TLangText ButtonYes("&Yes", "&Ja", "&Ja", "&Oui", "&Sí"_cp, "&Sì"_cp, "&Ja", "&Ja");
// Here the mark is on the word for "all" and not on the word for "yes", whose first letter belongs
// to ButtonYes. German, for example, uses J for "&Ja" and A for "Ja für &alle".
const TLangText ButtonYesToAll(
    "Yes to &All", "Ja op &alles", "Ja für &alle"_cp, "Oui pour &tout", "Sí a &todo"_cp, "Sì a &tutti"_cp,
    "Ja til &alle", "Ja till &alla");

// Captions of message boxes by kind.
const TLangText CaptionWarning(
    "Warning", "Waarschuwing", "Warnung", "Avertissement", "Advertencia", "Avviso", "Advarsel", "Varning");
// Captions are written without an ampersand, since a title bar has no accelerators and would show
// the character as it is. Keep it that way when adding a kind of box.
const TLangText CaptionError("Error", "Fout", "Fehler", "Erreur", "Error", "Errore", "Fejl", "Fel");
const TLangText CaptionInformation(
    "Information", "Informatie", "Information", "Information", "Información"_cp, "Informazioni",
    "Information", "Information");
const TLangText CaptionConfirm(
    "Confirm", "Bevestigen", "Bestätigen"_cp, "Confirmation", "Confirmar", "Conferma", "Bekræft"_cp,
    "Bekräfta"_cp);

// Other captions and labels.
const TLangText LabelDetails(
    "&Details", "&Details", "&Details", "&Détails"_cp, "&Detalles", "&Dettagli", "&Detaljer", "&Detaljer");
// This is a different action from ButtonClose, and the translations use different words for the
// two: Dutch has "Afsluiten" here and "Sluiten" there, German "Beenden" and "Schließen". Do not
// replace one with the other because the English looks interchangeable.
const TLangText LabelExit(
    "&Exit", "&Afsluiten", "&Beenden", "&Quitter", "&Salir", "&Esci", "&Afslut", "&Avsluta");
// German marks the f in "Ö&ffnen", but Danish "&Åbn" and Swedish "&Öppna" mark a letter outside
// ASCII. Code that extracts or compares the accelerator must therefore cope with such letters and
// not just A to Z.
const TLangText LabelOpen(
    "&Open", "&Openen", "Ö&ffnen"_cp, "&Ouvrir", "&Abrir", "&Apri", "&Åbn"_cp, "&Öppna"_cp);
// Dutch marks the p in "O&pslaan" because O is the accelerator of "&Openen" in LabelOpen, and the
// two may well stand side by side.
const TLangText LabelSave(
    "&Save", "O&pslaan", "&Speichern", "&Enregistrer", "&Guardar", "&Salva", "&Gem", "&Spara");
// Several of these languages inflect the word by gender and number, and a single form had to be
// picked, such as French "Aucun" or German "Keine". It reads well as an entry of its own but
// should not be pasted in front of an arbitrary noun.
const TLangText LabelNone("None", "Geen", "Keine", "Aucun", "Ninguno", "Nessuno", "Ingen", "Ingen");
// This label and the three after it, for size, type and modification, carry no accelerator and no
// colon. FolderName is the variant to use as the label of an input field, because it has both.
const TLangText LabelName("Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn");
const TLangText LabelSize(
    "Size", "Grootte", "Größe"_cp, "Taille", "Tamaño"_cp, "Dimensione", "Størrelse"_cp, "Storlek");
const TLangText LabelType("Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ");
const TLangText LabelModified(
    "Modified", "Gewijzigd", "Geändert"_cp, "Modifié"_cp, "Modificado", "Modificato", "Ændret"_cp,
    "Ändrad"_cp);

// Colour names.
const TLangText ColorBlack("Black", "Zwart", "Schwarz", "Noir", "Negro", "Nero", "Sort", "Svart");
const TLangText ColorBlue("Blue", "Blauw", "Blau", "Bleu", "Azul", "Blu", "Blå"_cp, "Blå"_cp);
const TLangText ColorBrightGreen(
    "Bright green", "Felgroen", "Hellgrün"_cp, "Vert vif", "Verde brillante", "Verde brillante",
    "Klar grøn"_cp, "Klargrön"_cp);
const TLangText ColorDarkBlue(
    "Dark blue", "Donkerblauw", "Dunkelblau", "Bleu foncé"_cp, "Azul oscuro", "Blu scuro", "Mørkeblå"_cp,
    "Mörkblå"_cp);
const TLangText ColorDarkRed(
    "Dark red", "Donkerrood", "Dunkelrot", "Rouge foncé"_cp, "Rojo oscuro", "Rosso scuro", "Mørkerød"_cp,
    "Mörkröd"_cp);
const TLangText ColorDarkYellow(
    "Dark yellow", "Donkergeel", "Dunkelgelb", "Jaune foncé"_cp, "Amarillo oscuro", "Giallo scuro",
    "Mørkegul"_cp, "Mörkgul"_cp);
// The percent sign is literal text. Show this string as it is and do not hand it to a printf-style
// function as the format, where a percent sign starts a conversion; compare ErrorLogErrorIn, which
// is meant as a format.
const TLangText ColorGray25(
    "Gray 25%", "Grijs 25%", "Grau 25%", "Gris 25%", "Gris 25%", "Grigio 25%", "Grå 25%"_cp, "Grå 25%"_cp);
const TLangText ColorGray50(
    "Gray 50%", "Grijs 50%", "Grau 50%", "Gris 50%", "Gris 50%", "Grigio 50%", "Grå 50%"_cp, "Grå 50%"_cp);
const TLangText ColorGreen("Green", "Groen", "Grün"_cp, "Vert", "Verde", "Verde", "Grøn"_cp, "Grön"_cp);
const TLangText ColorPink("Pink", "Roze", "Rosa", "Rose", "Rosa", "Rosa", "Lyserød"_cp, "Rosa");
const TLangText ColorRed("Red", "Rood", "Rot", "Rouge", "Rojo", "Rosso", "Rød"_cp, "Röd"_cp);
// Some translations begin with the name of another colour: Spanish "Verde azulado" starts with
// "Verde", the text of ColorGreen, and so does Italian "Verde acqua". Anything that looks a colour
// up by its shown name has to compare the whole text, since a prefix match would confuse them.
const TLangText ColorTeal(
    "Teal", "Blauwgroen", "Blaugrün"_cp, "Sarcelle", "Verde azulado", "Verde acqua", "Blågrøn"_cp,
    "Blågrön"_cp);
const TLangText ColorTurquoise(
    "Turquoise", "Turkoois", "Türkis"_cp, "Turquoise", "Turquesa", "Turchese", "Turkis", "Turkos");
const TLangText ColorViolet("Violet", "Violet", "Violett", "Violet", "Violeta", "Viola", "Violet", "Violett");
const TLangText ColorWhite("White", "Wit", "Weiß"_cp, "Blanc", "Blanco", "Bianco", "Hvid", "Vit");
const TLangText ColorYellow("Yellow", "Geel", "Gelb", "Jaune", "Amarillo", "Giallo", "Gul", "Gul");

// Folder and file dialogs.
const TLangText FolderSelectDestination(
    "Select Destination Folder", "Doelmap selecteren", "Zielordner auswählen"_cp,
    "Sélectionner le dossier de destination"_cp, "Seleccionar carpeta de destino",
    "Seleziona cartella di destinazione", "Vælg destinationsmappe"_cp, "Välj målmapp"_cp);
const TLangText FolderSelectSource(
    "Select Source Folder", "Bronmap selecteren", "Quellordner auswählen"_cp,
    "Sélectionner le dossier source"_cp, "Seleccionar carpeta de origen", "Seleziona cartella di origine",
    "Vælg kildemappe"_cp, "Välj källmapp"_cp);
// The accelerator is N in all eight languages, even where it falls inside a compound word, as in
// "Map&naam:". The colon belongs to the text, and French puts a space before it, so the caller
// must not add punctuation of its own.
const TLangText FolderName(
    "Folder &Name:", "Map&naam:", "Ordner&name:", "&Nom du dossier :", "&Nombre de carpeta:",
    "&Nome cartella:", "Mappe&navn:", "Mapp&namn:");
// A bare phrase with no colon and no %s. Nothing can be formatted into it, so anything that should
// accompany it has to be placed next to it by the caller.
const TLangText FolderIn(
    "In folder", "In map", "Im Ordner", "Dans le dossier", "En la carpeta", "Nella cartella", "I mappen",
    "I mappen");
// Unlike the folder messages below, this ends in a question that is answered with yes or no, in
// every language. The box that shows it needs buttons that fit, such as ButtonYes and ButtonNo; a
// lone OK would leave the question unanswerable.
const TLangText FolderCreateQuery(
    "This folder does not exist. Do you want to create it?", "Deze map bestaat niet. Wilt u deze maken?",
    "Dieser Ordner existiert nicht. Möchten Sie ihn erstellen?"_cp,
    "Ce dossier n'existe pas. Voulez-vous le créer ?"_cp, "Esta carpeta no existe. ¿Desea crearla?"_cp,
    "Questa cartella non esiste. Crearla?", "Denne mappe findes ikke. Vil du oprette den?",
    "Den här mappen finns inte. Vill du skapa den?"_cp);
// This complains about the form of a folder name, whereas FolderNotFound is about a folder that is
// not there. FolderInvalidFileName and FolderInvalidPath are the corresponding short texts for a
// file name and for a path.
const TLangText FolderNameInvalid(
    "This folder name is not valid.", "Deze mapnaam is niet geldig.", "Dieser Ordnername ist ungültig."_cp,
    "Ce nom de dossier n'est pas valide.", "Este nombre de carpeta no es válido."_cp,
    "Questo nome di cartella non è valido."_cp, "Dette mappenavn er ugyldigt.",
    "Det här mappnamnet är ogiltigt."_cp);
// The message covers both the path and the folder name as possible causes. FolderPathNotFound
// below blames the path alone, so choose between them by what was actually checked.
const TLangText FolderNotFound(
    "This folder cannot be found. Make sure that the correct path and folder name are given.",
    "Deze map kan niet worden gevonden. Controleer of het juiste pad en de juiste mapnaam zijn opgegeven.",
    "Dieser Ordner wurde nicht gefunden. Stellen Sie sicher, dass Pfad und Ordnername richtig angegeben sind.",
    "Ce dossier est introuvable. Vérifiez que le chemin et le nom du dossier sont corrects."_cp,
    "No se encuentra esta carpeta. Compruebe que la ruta y el nombre de la carpeta sean correctos.",
    "Impossibile trovare la cartella. Verificare che il percorso e il nome della cartella siano corretti.",
    "Mappen kan ikke findes. Kontroller, at stien og mappenavnet er angivet korrekt.",
    "Det går inte att hitta mappen. Kontrollera att sökvägen och mappnamnet är korrekta."_cp);
const TLangText FolderPathNotFound(
    "The path does not exist. Make sure that the correct path is given.",
    "Het pad bestaat niet. Controleer of het juiste pad is opgegeven.",
    "Der Pfad existiert nicht. Stellen Sie sicher, dass der Pfad richtig angegeben ist.",
    "Le chemin n'existe pas. Vérifiez que le chemin est correct."_cp,
    "La ruta no existe. Compruebe que la ruta sea correcta.",
    "Il percorso non esiste. Verificare che il percorso sia corretto.",
    "Stien findes ikke. Kontroller, at stien er angivet korrekt.",
    "Sökvägen finns inte. Kontrollera att sökvägen är korrekt."_cp);
// The text advises the user to choose another name, so it fits a place where a name can be entered
// again, and not one where the folder is fixed.
const TLangText FolderReadOnly(
    "This folder is read-only. Please use a different name.",
    "Deze map is alleen-lezen. Gebruik een andere naam.",
    "Dieser Ordner ist schreibgeschützt. Bitte verwenden Sie einen anderen Namen."_cp,
    "Ce dossier est en lecture seule. Veuillez utiliser un autre nom.",
    "Esta carpeta es de solo lectura. Utilice otro nombre.",
    "Questa cartella è di sola lettura. Utilizzare un nome diverso."_cp,
    "Denne mappe er skrivebeskyttet. Brug et andet navn.",
    "Den här mappen är skrivskyddad. Använd ett annat namn."_cp);
const TLangText FolderInvalidFileName(
    "Invalid file name.", "Ongeldige bestandsnaam.", "Ungültiger Dateiname."_cp, "Nom de fichier non valide.",
    "Nombre de archivo no válido."_cp, "Nome di file non valido.", "Ugyldigt filnavn.", "Ogiltigt filnamn.");
const TLangText FolderInvalidPath(
    "Invalid path.", "Ongeldig pad.", "Ungültiger Pfad."_cp, "Chemin non valide.", "Ruta no válida."_cp,
    "Percorso non valido.", "Ugyldig sti.", "Ogiltig sökväg."_cp);

// Start-up checks. The DirectX text is followed by the download address, which the start-up code appends.
const TLangText StartUpColorDepth(
    "To run this application, the desktop must have a color resolution of 16 bits or more.\r\n\r\nDo you want to open the Screen Settings Dialog to change the settings?",
    "Om deze toepassing uit te voeren, moet het bureaublad een kleurdiepte van 16 bits of meer hebben.\r\n\r\nWilt u het dialoogvenster Beeldscherminstellingen openen om de instellingen te wijzigen?",
    "Um diese Anwendung auszuführen, muss der Desktop eine Farbtiefe von 16 Bit oder mehr haben.\r\n\r\nMöchten Sie die Bildschirmeinstellungen öffnen, um die Einstellungen zu ändern?"_cp,
    "Pour exécuter cette application, le bureau doit avoir une résolution de couleurs de 16 bits ou plus.\r\n\r\nVoulez-vous ouvrir la boîte de dialogue Paramètres d'affichage pour modifier les paramètres ?"_cp,
    "Para ejecutar esta aplicación, el escritorio debe tener una resolución de color de 16 bits o más.\r\n\r\n¿Desea abrir el cuadro de diálogo Configuración de pantalla para cambiar la configuración?"_cp,
    "Per eseguire questa applicazione, il desktop deve avere una risoluzione dei colori di 16 bit o superiore.\r\n\r\nAprire la finestra Impostazioni schermo per modificare le impostazioni?",
    "For at køre dette program skal skrivebordet have en farveopløsning på 16 bit eller mere.\r\n\r\nVil du åbne dialogboksen Skærmindstillinger for at ændre indstillingerne?"_cp,
    "För att köra det här programmet måste skrivbordet ha en färgupplösning på 16 bitar eller mer.\r\n\r\nVill du öppna dialogrutan Bildskärmsinställningar för att ändra inställningarna?"_cp);
// Each translation ends in a preposition and a space, because the address is joined on directly.
// Without the trailing space the two would run together. It also forces the word order: the German
// sentence puts "von " after the verb so that the address can come last. A new translation must
// end the same way, with no full stop.
const TLangText StartUpDirectXRequired(
    "This application needs DirectX 8.0 or a higher version to run.\r\n\r\nThe latest version of DirectX can be downloaded from ",
    "Deze toepassing heeft DirectX 8.0 of een hogere versie nodig.\r\n\r\nDe nieuwste versie van DirectX kan worden gedownload van ",
    "Diese Anwendung benötigt DirectX 8.0 oder eine höhere Version.\r\n\r\nDie neueste Version von DirectX kann heruntergeladen werden von "_cp,
    "Cette application nécessite DirectX 8.0 ou une version supérieure.\r\n\r\nLa dernière version de DirectX peut être téléchargée depuis "_cp,
    "Esta aplicación necesita DirectX 8.0 o una versión superior.\r\n\r\nLa última versión de DirectX se puede descargar de "_cp,
    "Questa applicazione richiede DirectX 8.0 o una versione successiva.\r\n\r\nL'ultima versione di DirectX può essere scaricata da "_cp,
    "Dette program kræver DirectX 8.0 eller en nyere version.\r\n\r\nDen nyeste version af DirectX kan hentes fra "_cp,
    "Det här programmet kräver DirectX 8.0 eller en senare version.\r\n\r\nDen senaste versionen av DirectX kan hämtas från "_cp);

// DirectX diagnosis.
const TLangText DirectXCheckAdapter(
    "Please check if your Graphics Adapter is DirectX 8 compatible. Also be sure to install the latest drivers for the device.\r\nYou can check if DirectX 8 or a higher version is properly working by running DXDiag.\r\n\r\nDo you wish to run DXDiag?",
    "Controleer of uw grafische kaart compatibel is met DirectX 8. Zorg er ook voor dat de nieuwste stuurprogramma's voor het apparaat zijn geïnstalleerd.\r\nU kunt controleren of DirectX 8 of een hogere versie goed werkt door DXDiag uit te voeren.\r\n\r\nWilt u DXDiag uitvoeren?"_cp,
    "Bitte prüfen Sie, ob Ihre Grafikkarte DirectX 8-kompatibel ist. Installieren Sie außerdem die neuesten Treiber für das Gerät.\r\nSie können mit DXDiag prüfen, ob DirectX 8 oder eine höhere Version richtig funktioniert.\r\n\r\nMöchten Sie DXDiag ausführen?"_cp,
    "Vérifiez que votre carte graphique est compatible DirectX 8. Assurez-vous aussi d'installer les derniers pilotes du périphérique.\r\nVous pouvez vérifier que DirectX 8 ou une version supérieure fonctionne correctement en exécutant DXDiag.\r\n\r\nVoulez-vous exécuter DXDiag ?"_cp,
    "Compruebe si su tarjeta gráfica es compatible con DirectX 8. Asegúrese también de instalar los controladores más recientes del dispositivo.\r\nPuede comprobar si DirectX 8 o una versión superior funciona correctamente ejecutando DXDiag.\r\n\r\n¿Desea ejecutar DXDiag?"_cp,
    "Verificare che la scheda grafica sia compatibile con DirectX 8. Assicurarsi inoltre di installare i driver più recenti per il dispositivo.\r\nÈ possibile verificare il corretto funzionamento di DirectX 8 o di una versione successiva eseguendo DXDiag.\r\n\r\nEseguire DXDiag?"_cp,
    "Kontroller, om dit grafikkort er DirectX 8-kompatibelt. Sørg også for at installere de nyeste drivere til enheden.\r\nDu kan kontrollere, om DirectX 8 eller en nyere version fungerer korrekt, ved at køre DXDiag.\r\n\r\nVil du køre DXDiag?"_cp,
    "Kontrollera att grafikkortet är kompatibelt med DirectX 8. Se också till att de senaste drivrutinerna för enheten är installerade.\r\nDu kan kontrollera att DirectX 8 eller en senare version fungerar korrekt genom att köra DXDiag.\r\n\r\nVill du köra DXDiag?"_cp);
// A plain statement with no question, so an OK button is enough. It advises installing DirectX
// because DXDiag comes with it.
const TLangText DirectXDiagNotFound(
    "DXDiag could no be found. Please install DirectX 8 or a higher version.",
    "DXDiag kan niet worden gevonden. Installeer DirectX 8 of een hogere versie.",
    "DXDiag wurde nicht gefunden. Bitte installieren Sie DirectX 8 oder eine höhere Version."_cp,
    "DXDiag est introuvable. Veuillez installer DirectX 8 ou une version supérieure."_cp,
    "No se encuentra DXDiag. Instale DirectX 8 o una versión superior."_cp,
    "Impossibile trovare DXDiag. Installare DirectX 8 o una versione successiva.",
    "DXDiag blev ikke fundet. Installer DirectX 8 eller en nyere version.",
    "DXDiag hittades inte. Installera DirectX 8 eller en senare version.");
// This says that the check itself failed, so nothing is known about the adapter. DirectXNoAdapter
// says that the check was completed and found no suitable one. Mixing them up would send the user
// looking for the wrong problem.
const TLangText DirectXExamineError(
    "An error occured during examination of the available DirectX 8 support.",
    "Er is een fout opgetreden bij het onderzoeken van de beschikbare DirectX 8-ondersteuning.",
    "Bei der Prüfung der verfügbaren DirectX 8-Unterstützung ist ein Fehler aufgetreten."_cp,
    "Une erreur s'est produite lors de l'examen de la prise en charge de DirectX 8 disponible.",
    "Se produjo un error al examinar la compatibilidad disponible con DirectX 8.",
    "Si è verificato un errore durante l'esame del supporto DirectX 8 disponibile."_cp,
    "Der opstod en fejl under undersøgelsen af den tilgængelige DirectX 8-understøttelse."_cp,
    "Ett fel uppstod när det tillgängliga DirectX 8-stödet undersöktes."_cp);
const TLangText DirectXNoAdapter(
    "No DirectX 8 compatible Graphics Adapter was found.",
    "Er is geen DirectX 8-compatibele grafische kaart gevonden.",
    "Es wurde keine DirectX 8-kompatible Grafikkarte gefunden.",
    "Aucune carte graphique compatible DirectX 8 n'a été trouvée."_cp,
    "No se encontró ninguna tarjeta gráfica compatible con DirectX 8."_cp,
    "Non è stata trovata alcuna scheda grafica compatibile con DirectX 8."_cp,
    "Der blev ikke fundet noget DirectX 8-kompatibelt grafikkort.",
    "Inget DirectX 8-kompatibelt grafikkort hittades.");

// Error log.
const TLangText ErrorLogSaved(
    "The error was added to the error log and saved to the following file:",
    "De fout is aan het foutenlogboek toegevoegd en opgeslagen in het volgende bestand:",
    "Der Fehler wurde dem Fehlerprotokoll hinzugefügt und in folgender Datei gespeichert:"_cp,
    "L'erreur a été ajoutée au journal des erreurs et enregistrée dans le fichier suivant :"_cp,
    "El error se añadió al registro de errores y se guardó en el siguiente archivo:"_cp,
    "L'errore è stato aggiunto al registro degli errori e salvato nel seguente file:"_cp,
    "Fejlen blev føjet til fejlloggen og gemt i følgende fil:"_cp,
    "Felet lades till i felloggen och sparades i följande fil:"_cp);
// A yes or no question that makes sense after ErrorLogSaved, since that text tells the user a log
// has been written. It holds no leading line break, so joining the two texts needs one put between
// them.
const TLangText ErrorLogViewQuery(
    "Do you wish to view the error log?", "Wilt u het foutenlogboek bekijken?",
    "Möchten Sie das Fehlerprotokoll anzeigen?"_cp, "Voulez-vous afficher le journal des erreurs ?",
    "¿Desea ver el registro de errores?"_cp, "Visualizzare il registro degli errori?",
    "Vil du se fejlloggen?", "Vill du visa felloggen?");
// This is a printf-style format with exactly one %s in every slot. With the argument "Setup" the
// English text becomes "Error in Setup". A translation with a second %s would make the formatter
// read an argument that was not passed, and one without it would silently drop the name.
const TLangText ErrorLogErrorIn(
    "Error in %s", "Fout in %s", "Fehler in %s", "Erreur dans %s", "Error en %s", "Errore in %s", "Fejl i %s",
    "Fel i %s");

// Languages: one entry per language slot, not translations of one word.
const TLangText LanguageCodes("EN", "NL", "DE", "FR", "SP", "IT", "DK", "SW");
// These are the English names of the languages. With German selected the text is "German", not
// "Deutsch"; LanguageNativeNames gives the latter. To list the languages, go through the slots of
// this one constant.
const TLangText LanguageNames(
    "English", "Dutch", "German", "French", "Spanish", "Italian", "Danish", "Swedish");
// The names as speakers of each language write them, which suits a language menu, because users
// can find their own language whatever is selected at the moment. No slot here may be left empty,
// as the fallback would then show "English" in place of that language.
const TLangText LanguageNativeNames(
    "English", "Nederlands", "Deutsch", "Français"_cp, "Español"_cp, "Italiano", "Dansk", "Svensk");

// Compass points, clockwise from north in steps of 22.5 degrees.
const TLangText CompassN("N", "N", "N", "N", "N", "N", "N", "N");
const TLangText CompassNNE("NNE", "NNO", "NNO", "NNE", "NNE", "NNE", "NNE", "NNO");
const TLangText CompassNE("NE", "NO", "NO", "NE", "NE", "NE", "NE", "NO");
const TLangText CompassENE("ENE", "ONO", "ONO", "ENE", "ENE", "ENE", "ENE", "ONO");
// Dutch, German and Swedish write O for east, and the same letter returns in their intermediate
// points, as in "NO" for northeast. The letter on its own therefore does not tell a direction
// unless the language is known.
const TLangText CompassE("E", "O", "O", "E", "E", "E", "E", "O");
// Dutch shows how the points are put together: O for east, Z for south and O again give "OZO",
// where German and Swedish have S in the middle and give "OSO".
const TLangText CompassESE("ESE", "OZO", "OSO", "ESE", "ESE", "ESE", "ESE", "OSO");
const TLangText CompassSE("SE", "ZO", "SO", "SE", "SE", "SE", "SE", "SO");
const TLangText CompassSSE("SSE", "ZZO", "SSO", "SSE", "SSE", "SSE", "SSE", "SSO");
// Dutch is the one slot that differs, with Z for south. That is why the Dutch texts from ESE to
// WSW contain a Z where the others have an S.
const TLangText CompassS("S", "Z", "S", "S", "S", "S", "S", "S");
const TLangText CompassSSW("SSW", "ZZW", "SSW", "SSW", "SSW", "SSW", "SSW", "SSV");
const TLangText CompassSW("SW", "ZW", "SW", "SW", "SW", "SW", "SW", "SV");
const TLangText CompassWSW("WSW", "WZW", "WSW", "WSW", "WSW", "WSW", "WSW", "VSV");
// Swedish is the one slot that differs, with V for west, and so its points from SSW to NNW have a
// V where the others have a W.
const TLangText CompassW("W", "W", "W", "W", "W", "W", "W", "V");
const TLangText CompassWNW("WNW", "WNW", "WNW", "WNW", "WNW", "WNW", "WNW", "VNV");
const TLangText CompassNW("NW", "NW", "NW", "NW", "NW", "NW", "NW", "NV");
const TLangText CompassNNW("NNW", "NNW", "NNW", "NNW", "NNW", "NNW", "NNW", "NNV");

// Input names: the key, button and axis names of the input devices.
const TLangText InputABNTC1("ABNT_C1", "ABNT_C1", "ABNT_C1", "ABNT_C1", "", "ABNT_C1", "", "");
const TLangText InputABNTC2("ABNT_C2", "ABNT_C2", "ABNT_C2", "ABNT_C2", "", "ABNT_C2", "", "");
const TLangText InputAlt("Alt", "Alt", "Alt", "Alt", "", "Alt", "", "");
const TLangText InputApostrophe(
    "Apostrophe", "Apostrof", "Apostroph", "Apostrophe", "Apóstrofo"_cp, "Apostrofo", "Apostrof", "Apostrof");
// The translations are the ordinary word for menu, so only the English slot tells that this is the
// application menu key.
const TLangText InputAppMenu("AppMenu", "AppMenu", "Menü"_cp, "Menu", "Menú"_cp, "Menu", "Menu", "Meny");
const TLangText InputAx("Ax", "Ax", "Ax", "Ax", "", "Ax", "", "");
const TLangText InputBackslash(
    "Backslash", "Backslash", "Backslash", "Antislash", "Barra inversa", "Barra rovesciata",
    "Omvendt skråstreg"_cp, "Omvänt snedstreck"_cp);
// The short spellings such as "BkSp", "PgDn" and "Ins" are the lookup keys in this form. Searching
// for "Backspace" finds nothing, although that is the text shown in Dutch and Italian.
const TLangText InputBkSp(
    "BkSp", "Backspace", "Rücktaste"_cp, "Retour arr.", "Retroceso", "Backspace", "Tilbage", "Backsteg");
const TLangText InputCalculator(
    "Calculator", "Rekenmachine", "Rechner", "Calculatrice", "Calculadora", "Calcolatrice", "Lommeregner",
    "Kalkylator");
// Danish and Swedish are empty here and so show "CapsLock". The empty slots mark languages where
// the English legend serves, which saves repeating the same text.
const TLangText InputCapsLock(
    "CapsLock", "CapsLock", "Feststell", "Verr. maj", "Bloq Mayús"_cp, "BlocMaiusc", "", "");
const TLangText InputColon(
    "Colon", "Dubbele punt", "Doppelpunkt", "Deux-points", "Dos puntos", "Due punti", "Kolon", "Kolon");
const TLangText InputComma("Comma", "Komma", "Komma", "Virgule", "Coma", "Virgola", "Komma", "Komma");
const TLangText InputConvert("Convert", "Convert", "Convert", "Convert", "", "Convert", "", "");
// German keyboards print "Strg" on this key, and the left and right variants follow suit with
// "LStrg" and "RStrg". Keep the three in step.
const TLangText InputCtrl("Ctrl", "Ctrl", "Strg", "Ctrl", "", "Ctrl", "", "");
// Key names follow what is printed on the keyboards of a country and not a dictionary: "Entf" in
// German, "Suppr" in French, "Canc" in Italian. Translating the word "delete" literally would give
// users a name they cannot find on their keys.
const TLangText InputDel("Del", "Del", "Entf", "Suppr", "Supr", "Canc", "Delete", "Delete");
const TLangText InputDown("Down", "Omlaag", "Unten", "Bas", "Abajo", "Giù"_cp, "Ned", "Ned");
const TLangText InputEnd("End", "End", "Ende", "Fin", "Fin", "Fine", "", "");
const TLangText InputEnter("Enter", "Enter", "Eingabe", "Entrée"_cp, "Intro", "Invio", "", "Retur");
const TLangText InputEquals(
    "Equals", "Is-gelijk", "Gleich", "Égal"_cp, "Igual", "Uguale", "Lig med", "Lika med");
const TLangText InputEsc("Esc", "Esc", "Esc", "Échap"_cp, "", "Esc", "", "");
const TLangText InputF1("F1", "F1", "F1", "F1", "", "F1", "", "");
const TLangText InputF2("F2", "F2", "F2", "F2", "", "F2", "", "");
const TLangText InputF3("F3", "F3", "F3", "F3", "", "F3", "", "");
const TLangText InputF4("F4", "F4", "F4", "F4", "", "F4", "", "");
const TLangText InputF5("F5", "F5", "F5", "F5", "", "F5", "", "");
const TLangText InputF6("F6", "F6", "F6", "F6", "", "F6", "", "");
const TLangText InputF7("F7", "F7", "F7", "F7", "", "F7", "", "");
const TLangText InputF8("F8", "F8", "F8", "F8", "", "F8", "", "");
const TLangText InputF9("F9", "F9", "F9", "F9", "", "F9", "", "");
const TLangText InputF10("F10", "F10", "F10", "F10", "", "F10", "", "");
const TLangText InputF11("F11", "F11", "F11", "F11", "", "F11", "", "");
const TLangText InputF12("F12", "F12", "F12", "F12", "", "F12", "", "");
const TLangText InputF13("F13", "F13", "F13", "F13", "", "F13", "", "");
const TLangText InputF14("F14", "F14", "F14", "F14", "", "F14", "", "");
const TLangText InputF15("F15", "F15", "F15", "F15", "", "F15", "", "");
const TLangText InputGrave(
    "Grave", "Accent grave", "Gravis", "Accent grave", "Acento grave", "Accento grave", "Accent grave",
    "Grav accent");
// The cursor key, kept apart from InputWebHome, which is the browser key. German shows the legend
// "Pos1" here.
const TLangText InputHome("Home", "Home", "Pos1", "Origine", "Inicio", "Home", "", "");
const TLangText InputIns("Ins", "Ins", "Einfg", "Inser", "Insert", "Ins", "Insert", "Insert");
const TLangText InputJoy("Joy", "Joy", "Joy", "Joy", "", "Joy", "", "");
const TLangText InputKana("Kana", "Kana", "Kana", "Kana", "", "Kana", "", "");
const TLangText InputKanji("Kanji", "Kanji", "Kanji", "Kanji", "", "Kanji", "", "");
const TLangText InputLAlt("LAlt", "LAlt", "LAlt", "LAlt", "", "LAlt", "", "");
// Left and right brackets are told apart by side in some languages and by function in others:
// Dutch, German and Italian say opening and closing. InputRBracket has to use the same scheme as
// this one in each language, or the pair no longer reads as a pair.
const TLangText InputLBracket(
    "LBracket", "Haakje openen", "Eckige Klammer auf", "Crochet gauche", "Corchete izquierdo",
    "Parentesi quadra aperta", "Venstre kantet parentes", "Vänster hakparentes"_cp);
const TLangText InputLCtrl("LCtrl", "LCtrl", "LStrg", "LCtrl", "", "LCtrl", "", "");
const TLangText InputLeft(
    "Left", "Links", "Links", "Gauche", "Izquierda", "Sinistra", "Venstre", "Vänster"_cp);
// Built from the text of InputShift with an L in front, as in "LUmschalt" or "LMaj"; InputRShift
// does the same with R. A new word for Shift has to be changed in all three.
const TLangText InputLShift(
    "LShift", "LShift", "LUmschalt", "LMaj", "LMayús"_cp, "LMaiusc", "LSkift", "LSkift");
const TLangText InputLWin("LWin", "LWin", "LWin", "LWin", "", "LWin", "", "");
const TLangText InputMail("Mail", "E-mail", "E-Mail", "Courrier", "Correo", "Posta", "E-mail", "E-post");
const TLangText InputMediaSelect(
    "MediaSelect", "Media selecteren", "Medienauswahl", "Sélection média"_cp, "Seleccionar medio",
    "Selezione media", "Vælg medie"_cp, "Välj media"_cp);
// One of three stop keys, next to InputStop and InputWebStop. Their texts must stay different
// within a language, since a user who assigns keys has nothing else to tell them apart by.
const TLangText InputMediaStop(
    "MediaStop", "Media stoppen", "Medienstopp", "Arrêt média"_cp, "Detener medio", "Arresto media",
    "Stop medie", "Stoppa media");
// The key on the main block is spelled out as a word, while InputNumpadMinus uses the sign itself
// after the numpad prefix.
const TLangText InputMinus("Minus", "Min", "Minus", "Moins", "Menos", "Meno", "Minus", "Minus");
const TLangText InputMouse("Mouse", "Muis", "Maus", "Souris", "", "Mouse", "Mus", "");
const TLangText InputMute(
    "Mute", "Dempen", "Stumm", "Muet", "Silencio", "Disattiva audio", "Slå lyd fra"_cp, "Ljud av");
const TLangText InputMyComputer(
    "MyComputer", "Deze computer", "Arbeitsplatz", "Poste de travail", "Mi PC", "Risorse del computer",
    "Denne computer", "Den här datorn"_cp);
const TLangText InputNextTrack(
    "NextTrack", "Volgend nummer", "Nächster Titel"_cp, "Piste suivante", "Pista siguiente",
    "Traccia successiva", "Næste nummer"_cp, "Nästa spår"_cp);
const TLangText InputNoConvert("NoConvert", "NoConvert", "NoConvert", "NoConvert", "", "NoConvert", "", "");
// The German text "Num" is also the start of the German numpad names, such as "Num 0". Compare
// complete names when searching in shown texts.
const TLangText InputNumLock("NumLock", "NumLock", "Num", "Verr. num", "Bloq Num", "BlocNum", "", "");
// The numpad names share one prefix per language, for instance "Numeriek" in Dutch and
// "Tastierino" in Italian, followed by the key. The prefix keeps them distinct from the same digit
// or sign on the main keyboard, so use it unchanged in each numpad entry.
const TLangText InputNumpad0(
    "Numpad0", "Numeriek 0", "Num 0", "Pavé num 0"_cp, "Teclado num 0", "Tastierino 0", "Numerisk 0",
    "Numerisk 0");
const TLangText InputNumpad1(
    "Numpad1", "Numeriek 1", "Num 1", "Pavé num 1"_cp, "Teclado num 1", "Tastierino 1", "Numerisk 1",
    "Numerisk 1");
const TLangText InputNumpad2(
    "Numpad2", "Numeriek 2", "Num 2", "Pavé num 2"_cp, "Teclado num 2", "Tastierino 2", "Numerisk 2",
    "Numerisk 2");
const TLangText InputNumpad3(
    "Numpad3", "Numeriek 3", "Num 3", "Pavé num 3"_cp, "Teclado num 3", "Tastierino 3", "Numerisk 3",
    "Numerisk 3");
const TLangText InputNumpad4(
    "Numpad4", "Numeriek 4", "Num 4", "Pavé num 4"_cp, "Teclado num 4", "Tastierino 4", "Numerisk 4",
    "Numerisk 4");
const TLangText InputNumpad5(
    "Numpad5", "Numeriek 5", "Num 5", "Pavé num 5"_cp, "Teclado num 5", "Tastierino 5", "Numerisk 5",
    "Numerisk 5");
const TLangText InputNumpad6(
    "Numpad6", "Numeriek 6", "Num 6", "Pavé num 6"_cp, "Teclado num 6", "Tastierino 6", "Numerisk 6",
    "Numerisk 6");
const TLangText InputNumpad7(
    "Numpad7", "Numeriek 7", "Num 7", "Pavé num 7"_cp, "Teclado num 7", "Tastierino 7", "Numerisk 7",
    "Numerisk 7");
const TLangText InputNumpad8(
    "Numpad8", "Numeriek 8", "Num 8", "Pavé num 8"_cp, "Teclado num 8", "Tastierino 8", "Numerisk 8",
    "Numerisk 8");
const TLangText InputNumpad9(
    "Numpad9", "Numeriek 9", "Num 9", "Pavé num 9"_cp, "Teclado num 9", "Tastierino 9", "Numerisk 9",
    "Numerisk 9");
const TLangText InputNumpadComma(
    "NumpadComma", "Numeriek komma", "Num Komma", "Pavé num virgule"_cp, "Teclado num coma",
    "Tastierino virgola", "Numerisk komma", "Numerisk komma");
// The word after the prefix is the one InputEnter uses where that has a translation: "Eingabe" in
// German, "Invio" in Italian, "Retur" in Swedish. Danish has no entry there, so "Enter" is written
// out here; an empty slot would lose the Danish prefix as well.
const TLangText InputNumpadEnter(
    "NumpadEnter", "Numeriek Enter", "Num Eingabe", "Pavé num Entrée"_cp, "Teclado num Intro",
    "Tastierino Invio", "Numerisk Enter", "Numerisk Retur");
const TLangText InputNumpadEquals(
    "NumpadEquals", "Numeriek is-gelijk", "Num Gleich", "Pavé num égal"_cp, "Teclado num igual",
    "Tastierino uguale", "Numerisk lig med", "Numerisk lika med");
const TLangText InputNumpadMinus(
    "NumpadMinus", "Numeriek -", "Num -", "Pavé num -"_cp, "Teclado num -", "Tastierino -", "Numerisk -",
    "Numerisk -");
const TLangText InputNumpadPeriod(
    "NumpadPeriod", "Numeriek punt", "Num Punkt", "Pavé num point"_cp, "Teclado num punto",
    "Tastierino punto", "Numerisk punktum", "Numerisk punkt");
const TLangText InputNumpadPlus(
    "NumpadPlus", "Numeriek +", "Num +", "Pavé num +"_cp, "Teclado num +", "Tastierino +", "Numerisk +",
    "Numerisk +");
const TLangText InputNumpadSlash(
    "NumpadSlash", "Numeriek /", "Num /", "Pavé num /"_cp, "Teclado num /", "Tastierino /", "Numerisk /",
    "Numerisk /");
const TLangText InputNumpadStar(
    "NumpadStar", "Numeriek *", "Num *", "Pavé num *"_cp, "Teclado num *", "Tastierino *", "Numerisk *",
    "Numerisk *");
// The extra key that 102-key keyboards have over 101-key ones. What is printed on it depends on
// the layout, so the constant name is shown and not a character.
const TLangText InputOEM102("OEM_102", "OEM_102", "OEM_102", "OEM_102", "", "OEM_102", "", "");
const TLangText InputPause("Pause", "Pauze", "Pause", "Pause", "Pausa", "Pausa", "Pause", "Paus");
const TLangText InputPeriod("Period", "Punt", "Punkt", "Point", "Punto", "Punto", "Punktum", "Punkt");
const TLangText InputPgDn("PgDn", "PgDn", "Bild ab", "Pg suiv", "AvPág"_cp, "Pag giù"_cp, "", "");
const TLangText InputPgUp("PgUp", "PgUp", "Bild auf", "Pg préc"_cp, "RePág"_cp, "Pag su", "", "");
// A media key, separate from InputPause, which is the Pause key of the keyboard. Its text names
// both functions because one key switches between them.
const TLangText InputPlayPause(
    "PlayPause", "Afspelen/pauze", "Wiedergabe/Pause", "Lecture/pause", "Reproducir/pausa", "Riproduci/pausa",
    "Afspil/pause", "Spela/paus");
const TLangText InputPower(
    "Power", "Aan/uit", "Ein/Aus", "Marche/arrêt"_cp, "Encendido", "Accensione", "Tænd/sluk"_cp, "Ström"_cp);
const TLangText InputPrevTrack(
    "PrevTrack", "Vorig nummer", "Vorheriger Titel", "Piste précédente"_cp, "Pista anterior",
    "Traccia precedente", "Forrige nummer", "Föregående spår"_cp);
// German and French show "AltGr", the legend on the right Alt key of those keyboards, while
// InputLAlt stays "LAlt". The two are thus not simple mirror images like the left and right Ctrl
// names.
const TLangText InputRAlt("RAlt", "RAlt", "AltGr", "AltGr", "", "RAlt", "", "");
const TLangText InputRBracket(
    "RBracket", "Haakje sluiten", "Eckige Klammer zu", "Crochet droit", "Corchete derecho",
    "Parentesi quadra chiusa", "Højre kantet parentes"_cp, "Höger hakparentes"_cp);
const TLangText InputRCtrl("RCtrl", "RCtrl", "RStrg", "RCtrl", "", "RCtrl", "", "");
const TLangText InputRight(
    "Right", "Rechts", "Rechts", "Droite", "Derecha", "Destra", "Højre"_cp, "Höger"_cp);
const TLangText InputRShift(
    "RShift", "RShift", "RUmschalt", "RMaj", "RMayús"_cp, "RMaiusc", "RSkift", "RSkift");
const TLangText InputRWin("RWin", "RWin", "RWin", "RWin", "", "RWin", "", "");
const TLangText InputScrollLock(
    "ScrollLock", "ScrollLock", "Rollen", "Arrêt défil"_cp, "Bloq Despl", "BlocScorr", "", "");
const TLangText InputSemicolon(
    "Semicolon", "Puntkomma", "Semikolon", "Point-virgule", "Punto y coma", "Punto e virgola", "Semikolon",
    "Semikolon");
const TLangText InputShift("Shift", "Shift", "Umschalt", "Maj", "Mayús"_cp, "Maiusc", "Skift", "Skift");
const TLangText InputSlash(
    "Slash", "Slash", "Schrägstrich"_cp, "Barre oblique", "Barra", "Barra", "Skråstreg"_cp, "Snedstreck");
const TLangText InputSleep(
    "Sleep", "Slaapstand", "Standby", "Veille", "Suspender", "Sospensione", "Dvale", "Viloläge"_cp);
const TLangText InputSpace(
    "Space", "Spatie", "Leertaste", "Espace", "Espacio", "Spazio", "Mellemrum", "Blanksteg");
const TLangText InputStop("Stop", "Stop", "Stopp", "Stop", "", "Stop", "", "");
const TLangText InputSysRQ("SysRQ", "SysRQ", "SysRQ", "SysRQ", "", "SysRQ", "", "");
const TLangText InputTab("Tab", "Tab", "Tab", "Tab", "", "Tab", "", "");
const TLangText InputUnderline(
    "Underline", "Onderstrepingsteken", "Unterstrich", "Trait de soulignement", "Guion bajo",
    "Trattino basso", "Understregning", "Understreck");
const TLangText InputUnlabeled(
    "Unlabeled", "Zonder opschrift", "Unbeschriftet", "Sans libellé"_cp, "Sin etiqueta", "Senza etichetta",
    "Uden mærkat"_cp, "Omärkt"_cp);
const TLangText InputUp("Up", "Omhoog", "Oben", "Haut", "Arriba", "Su", "Op", "Upp");
// The wording differs in kind between languages: German says "Leiser" and "Lauter", meaning
// quieter and louder, and French uses a minus and a plus sign. Edit this entry together with
// InputVolumeUp so that the pair stays recognisable.
const TLangText InputVolumeDown(
    "VolumeDown", "Volume omlaag", "Leiser", "Volume -", "Bajar volumen", "Volume giù"_cp, "Lydstyrke ned",
    "Volym ned");
const TLangText InputVolumeUp(
    "VolumeUp", "Volume omhoog", "Lauter", "Volume +", "Subir volumen", "Volume su", "Lydstyrke op",
    "Volym upp");
const TLangText InputWake(
    "Wake", "Activeren", "Aufwecken", "Réveil"_cp, "Reactivar", "Riattiva", "Væk"_cp, "Väck"_cp);
// The browser keys start with "Web" in seven languages and with "Webb" in Swedish. The prefix is
// needed because words such as back, stop and home would otherwise be mistaken for ordinary keys.
const TLangText InputWebBack(
    "WebBack", "Web terug", "Web zurück"_cp, "Web précédent"_cp, "Web atrás"_cp, "Web indietro",
    "Web tilbage", "Webb bakåt"_cp);
const TLangText InputWebFavorites(
    "WebFavorites", "Web favorieten", "Web Favoriten", "Web favoris", "Web favoritos", "Web preferiti",
    "Web favoritter", "Webb favoriter");
const TLangText InputWebForward(
    "WebForward", "Web vooruit", "Web vorwärts"_cp, "Web suivant", "Web adelante", "Web avanti", "Web frem",
    "Webb framåt"_cp);
const TLangText InputWebHome(
    "WebHome", "Web startpagina", "Web Startseite", "Web accueil", "Web inicio", "Web pagina iniziale",
    "Web startside", "Webb startsida");
const TLangText InputWebRefresh(
    "WebRefresh", "Web vernieuwen", "Web aktualisieren", "Web actualiser", "Web actualizar", "Web aggiorna",
    "Web opdater", "Webb uppdatera");
const TLangText InputWebSearch(
    "WebSearch", "Web zoeken", "Web Suche", "Web recherche", "Web buscar", "Web cerca", "Web søg"_cp,
    "Webb sök"_cp);
const TLangText InputWebStop(
    "WebStop", "Web stoppen", "Web Abbrechen", "Web arrêter"_cp, "Web detener", "Web interrompi", "Web stop",
    "Webb stoppa");
const TLangText InputYen("Yen", "Yen", "Yen", "Yen", "", "Yen", "", "");


// Entry i stands for a heading of i times 22.5 degrees. To use it, divide the heading by 22.5,
// round, and take the result modulo 16: 250 degrees gives 11.1, so entry 11, WSW. The modulo is
// essential, because 355 degrees gives 15.8, which rounds to 16, one past the end, and must wrap
// to north. Opposite directions are eight entries apart. The order is part of the meaning, so do
// not sort or insert.
const TLangText* const CompassPoints[16] = {
    &CompassN, &CompassNNE, &CompassNE, &CompassENE, &CompassE, &CompassESE, &CompassSE, &CompassSSE,
    &CompassS, &CompassSSW, &CompassSW, &CompassWSW, &CompassW, &CompassWNW, &CompassNW, &CompassNNW};

// Finds an input by its English name and returns the entry with its translations, or nullptr if no
// name fits, so callers must check before use. The comparison covers the whole text: "Numpad" does
// not find "Numpad0", and a translated name such as "Strg" is not recognised, whatever language is
// active. The result points to a constant of this namespace, so the caller does not own it and
// must not delete it. Store the English name in settings, since it stays the same when the
// language changes.
const TLangText* FindInputName(std::string_view english) noexcept {
  // Holds addresses, not copies, and is set up once for all calls. It must list each Input
  // constant: one that is missing here still compiles and can be used by name, but this function
  // returns nullptr for it. Rows has its own list, so a new input has to be entered in both.
  static const TLangText* const inputs[] = {
      &InputABNTC1, &InputABNTC2, &InputAlt, &InputApostrophe,
      &InputAppMenu, &InputAx, &InputBackslash, &InputBkSp,
      &InputCalculator, &InputCapsLock, &InputColon, &InputComma,
      &InputConvert, &InputCtrl, &InputDel, &InputDown,
      &InputEnd, &InputEnter, &InputEquals, &InputEsc,
      &InputF1, &InputF2, &InputF3, &InputF4,
      &InputF5, &InputF6, &InputF7, &InputF8,
      &InputF9, &InputF10, &InputF11, &InputF12,
      &InputF13, &InputF14, &InputF15, &InputGrave,
      &InputHome, &InputIns, &InputJoy, &InputKana,
      &InputKanji, &InputLAlt, &InputLBracket, &InputLCtrl,
      &InputLeft, &InputLShift, &InputLWin, &InputMail,
      &InputMediaSelect, &InputMediaStop, &InputMinus, &InputMouse,
      &InputMute, &InputMyComputer, &InputNextTrack, &InputNoConvert,
      &InputNumLock, &InputNumpad0, &InputNumpad1, &InputNumpad2,
      &InputNumpad3, &InputNumpad4, &InputNumpad5, &InputNumpad6,
      &InputNumpad7, &InputNumpad8, &InputNumpad9, &InputNumpadComma,
      &InputNumpadEnter, &InputNumpadEquals, &InputNumpadMinus, &InputNumpadPeriod,
      &InputNumpadPlus, &InputNumpadSlash, &InputNumpadStar, &InputOEM102,
      &InputPause, &InputPeriod, &InputPgDn, &InputPgUp,
      &InputPlayPause, &InputPower, &InputPrevTrack, &InputRAlt,
      &InputRBracket, &InputRCtrl, &InputRight, &InputRShift,
      &InputRWin, &InputScrollLock, &InputSemicolon, &InputShift,
      &InputSlash, &InputSleep, &InputSpace, &InputStop,
      &InputSysRQ, &InputTab, &InputUnderline, &InputUnlabeled,
      &InputUp, &InputVolumeDown, &InputVolumeUp, &InputWake,
      &InputWebBack, &InputWebFavorites, &InputWebForward, &InputWebHome,
      &InputWebRefresh, &InputWebSearch, &InputWebStop, &InputYen,};
  // A plain search from the start, which needs no particular order in the list. The English names
  // are distinct, so at most one entry fits and the order does not affect the result. If two
  // entries ever shared an English name, the later one could not be reached. The cost grows with
  // the length of the list, which matters if it is called for many keys in every frame; keep the
  // returned pointer in that case.
  for (const TLangText* t : inputs)
    if (t->English() == english) return t;
  // Reached for an unknown name and also for an empty one, as no input has an empty English text.
  return nullptr;
}

// Gives access to the constants of this namespace as one sequence, for code that has to go through
// the texts without naming them, for example to check or list the translations. The span refers to
// a static array, so it stays valid after the return and can be kept. Both the pointers and the
// texts are const, so a caller can read but not replace them.
std::span<const TLangText* const> Rows() {
  // Lists the constants in the order of their definitions above, which makes it easy to compare
  // the two when something is added. Nothing enforces completeness: a constant left out works
  // normally by name but is skipped by everyone who iterates over the rows. CompassPoints is not
  // entered, as its sixteen targets are already here one by one. Inserting a constant shifts the
  // positions after it, so do not store an index as a lasting identifier.
  static const TLangText* const rows[] = {
      &ButtonAbort, &ButtonAll, &ButtonCancel, &ButtonClose, &ButtonHelp, &ButtonIgnore, &ButtonNo,
      &ButtonNoToAll, &ButtonOK, &ButtonRetry, &ButtonYes, &ButtonYesToAll, &CaptionWarning, &CaptionError,
      &CaptionInformation, &CaptionConfirm, &LabelDetails, &LabelExit, &LabelOpen, &LabelSave, &LabelNone,
      &LabelName, &LabelSize, &LabelType, &LabelModified, &ColorBlack, &ColorBlue, &ColorBrightGreen,
      &ColorDarkBlue, &ColorDarkRed, &ColorDarkYellow, &ColorGray25, &ColorGray50, &ColorGreen, &ColorPink,
      &ColorRed, &ColorTeal, &ColorTurquoise, &ColorViolet, &ColorWhite, &ColorYellow,
      &FolderSelectDestination, &FolderSelectSource, &FolderName, &FolderIn, &FolderCreateQuery,
      &FolderNameInvalid, &FolderNotFound, &FolderPathNotFound, &FolderReadOnly, &FolderInvalidFileName,
      &FolderInvalidPath, &StartUpColorDepth, &StartUpDirectXRequired, &DirectXCheckAdapter,
      &DirectXDiagNotFound, &DirectXExamineError, &DirectXNoAdapter, &ErrorLogSaved, &ErrorLogViewQuery,
      &ErrorLogErrorIn, &LanguageCodes, &LanguageNames, &LanguageNativeNames, &CompassN, &CompassNNE,
      &CompassNE, &CompassENE, &CompassE, &CompassESE, &CompassSE, &CompassSSE, &CompassS, &CompassSSW,
      &CompassSW, &CompassWSW, &CompassW, &CompassWNW, &CompassNW, &CompassNNW, &InputABNTC1, &InputABNTC2,
      &InputAlt, &InputApostrophe, &InputAppMenu, &InputAx, &InputBackslash, &InputBkSp, &InputCalculator,
      &InputCapsLock, &InputColon, &InputComma, &InputConvert, &InputCtrl, &InputDel, &InputDown, &InputEnd,
      &InputEnter, &InputEquals, &InputEsc, &InputF1, &InputF2, &InputF3, &InputF4, &InputF5, &InputF6,
      &InputF7, &InputF8, &InputF9, &InputF10, &InputF11, &InputF12, &InputF13, &InputF14, &InputF15,
      &InputGrave, &InputHome, &InputIns, &InputJoy, &InputKana, &InputKanji, &InputLAlt, &InputLBracket,
      &InputLCtrl, &InputLeft, &InputLShift, &InputLWin, &InputMail, &InputMediaSelect, &InputMediaStop,
      &InputMinus, &InputMouse, &InputMute, &InputMyComputer, &InputNextTrack, &InputNoConvert, &InputNumLock,
      &InputNumpad0, &InputNumpad1, &InputNumpad2, &InputNumpad3, &InputNumpad4, &InputNumpad5, &InputNumpad6,
      &InputNumpad7, &InputNumpad8, &InputNumpad9, &InputNumpadComma, &InputNumpadEnter, &InputNumpadEquals,
      &InputNumpadMinus, &InputNumpadPeriod, &InputNumpadPlus, &InputNumpadSlash, &InputNumpadStar,
      &InputOEM102, &InputPause, &InputPeriod, &InputPgDn, &InputPgUp, &InputPlayPause, &InputPower,
      &InputPrevTrack, &InputRAlt, &InputRBracket, &InputRCtrl, &InputRight, &InputRShift, &InputRWin,
      &InputScrollLock, &InputSemicolon, &InputShift, &InputSlash, &InputSleep, &InputSpace, &InputStop,
      &InputSysRQ, &InputTab, &InputUnderline, &InputUnlabeled, &InputUp, &InputVolumeDown, &InputVolumeUp,
      &InputWake, &InputWebBack, &InputWebFavorites, &InputWebForward, &InputWebHome, &InputWebRefresh,
      &InputWebSearch, &InputWebStop, &InputYen,
  };
  // The span takes its length from the array type, so no count has to be kept up to date when rows
  // are added or removed.
  return rows;
}

}  // namespace KvStrings
