// Slots: English, Dutch, German, French, Spanish, Italian, Danish, Swedish;
// "" has no translation and shows the English text.
#include "foundation/texts_client.h"

namespace StrClient {

// Simulator window menu.
const TLangText MenuSimulation(
    "&Simulation", "&Simulatie", "&Simulation", "&Simulation", "&Simulación"_cp, "&Simulazione",
    "&Simulering", "&Simulering");
// Windows menu text does not show the &: it underlines the character that follows and makes that
// the access key, so "&Pause" reads as Pause and is picked with P. A new wording for a menu row
// therefore also means a new choice of key, made for each language by itself.
const TLangText MenuPause("&Pause", "&Pauze", "&Pause", "&Pause", "&Pausa", "&Pausa", "&Pause", "&Paus");
// Literals holding a letter outside ASCII carry the _cp suffix; here that is just the French one,
// because of its é. The suffix belongs to the literal and not to the row, so an edit that brings
// an accent into a plain slot has to add it there. Spanish and Italian put the adjective last,
// which moves the & to the second word and keeps R as the key.
const TLangText MenuRealTime(
    "&Real-time", "&Realtime", "&Echtzeit", "&Temps réel"_cp, "Tiempo &real", "Tempo &reale", "&Realtid",
    "&Realtid");
// Read this row together with MenuFastMotion, since several languages use near-identical words for
// the two and their keys must be told apart. Spanish starts both with "Cámara", so the & sits on
// the second word: L for lenta here, R for rápida there.
const TLangText MenuSlowMotion(
    "&Slow Motion", "&Vertraagd", "&Zeitlupe", "&Ralenti", "Cámara &lenta"_cp, "&Rallentatore", "&Langsom",
    "&Långsam"_cp);
// Dutch underlines the E of "V&ersneld" because "&Vertraagd" in the slow-motion row already has V.
// German does the same with "Zeit&raffer", which takes R while "&Zeitlupe" has Z. Changing a key
// in one of these two rows calls for a look at the other.
const TLangText MenuFastMotion(
    "&Fast Motion", "V&ersneld", "Zeit&raffer", "&Accéléré"_cp, "Cámara &rápida"_cp, "&Accelerato", "&Hurtig",
    "&Snabb");
// The & may stand inside a word, and just the one character after it counts. German
// "Simulations&geschwindigkeit" is shown as a single unbroken compound with its G underlined, and
// Dutch underlines the second s of its compound in the same way.
const TLangText MenuSimulationRate(
    "Simulation &Rate", "Simulatie&snelheid", "Simulations&geschwindigkeit", "&Vitesse de simulation",
    "&Velocidad de simulación"_cp, "&Velocità di simulazione"_cp, "Simulerings&hastighed",
    "Simulerings&hastighet");
// The Swedish access key is itself a letter outside ASCII, the Å of "&Återställ". The & must stand
// directly before that letter, and the literal needs its _cp suffix for the key as much as for the
// visible text.
const TLangText MenuReset(
    "&Reset", "&Herstellen", "&Zurücksetzen"_cp, "&Réinitialiser"_cp, "&Restablecer", "&Reimposta",
    "&Nulstil", "&Återställ"_cp);
// English underlines the T, as S is the key of "&Slow Motion". Dutch, German, Danish and Swedish
// keep the same T, although their words differ in ending.
const TLangText MenuStop(
    "S&top", "S&toppen", "S&topp", "&Arrêter"_cp, "&Detener", "&Arresta", "S&top", "S&toppa");
// The three dots follow the Windows convention for a command that asks for more input before it
// acts. Dutch and German put the verb last, so the & moves with it to the second word and the key
// stays L as in English. The LoadSituation row further down has neither the dots nor the &.
const TLangText MenuLoadSituation(
    "&Load Situation...", "Situatie &laden...", "Situation &laden...", "&Charger une situation...",
    "&Cargar situación..."_cp, "&Carica situazione...", "&Indlæs situation..."_cp, "&Läs in situation..."_cp);
// English takes the A of "S&ave", since S belongs to "&Slow Motion" and T to "S&top". Dutch
// underlines the O of opslaan, German the S of speichern, both in the second word because the verb
// comes last.
const TLangText MenuSaveSituation(
    "S&ave Situation...", "Situatie &opslaan...", "Situation &speichern...", "&Enregistrer la situation...",
    "&Guardar situación..."_cp, "&Salva situazione...", "&Gem situation...", "&Spara situation...");
// Danish and Swedish need the _cp suffix for their å even though the access key is a plain B: the
// suffix depends on the whole literal, not on the underlined letter. The Boat row has the same
// words without the &, for places where an ampersand has no special meaning.
const TLangText MenuBoat("&Boat", "&Boot", "&Boot", "&Bateau", "&Barco", "&Barca", "&Båd"_cp, "&Båt"_cp);
// The verb stands alone here, without naming the boat; the full phrase is in the SelectBoat row.
// English uses S, which is why the settings row that follows underlines its second letter.
const TLangText MenuBoatSelect(
    "&Select...", "&Selecteren...", "&Auswählen..."_cp, "&Sélectionner..."_cp, "&Seleccionar...",
    "&Seleziona...", "&Vælg..."_cp, "&Välj..."_cp);
// Compared with MenuEnvironmentSettings, just the English slot differs: "S&ettings..." here and
// "&Settings..." there. The boat row gives up S because "&Select..." holds it, while the other
// seven languages use the same text in both rows. Merging the two would bring that clash back in
// English.
const TLangText MenuBoatSettings(
    "S&ettings...", "&Instellingen...", "&Einstellungen...", "&Paramètres..."_cp, "&Configuración..."_cp,
    "&Impostazioni...", "&Indstillinger...", "&Inställningar..."_cp);
// English and Italian underline the C, their second letter, as S is already the key of
// "&Select..." and "&Seleziona...". The Scenery row holds the same words without the & and the
// dots.
const TLangText MenuScenery(
    "S&cenery...", "&Landschap...", "&Landschaft...", "&Paysage...", "&Escenario...", "S&cenario...",
    "&Landskab...", "&Landskap...");
const TLangText MenuEnvironment(
    "&Environment", "&Omgeving", "&Umgebung", "&Environnement", "&Entorno", "&Ambiente", "&Miljø"_cp,
    "&Miljö"_cp);
// Looks like a copy of MenuBoatSettings but is a row of its own, because English can use S here.
// An improved translation of the word for settings has to be entered in both rows, or the two
// menus will drift apart.
const TLangText MenuEnvironmentSettings(
    "&Settings...", "&Instellingen...", "&Einstellungen...", "&Paramètres..."_cp, "&Configuración..."_cp,
    "&Impostazioni...", "&Indstillinger...", "&Inställningar..."_cp);
// Dutch underlines the L of "Bee&ld", as B is the key of "&Boot" in the MenuBoat row. The other
// seven languages use their first letter.
const TLangText MenuView("&View", "Bee&ld", "&Ansicht", "&Affichage", "&Ver", "&Visualizza", "&Vis", "&Visa");
const TLangText MenuFullScreen(
    "&Full Screen", "&Volledig scherm", "&Vollbild", "&Plein écran"_cp, "&Pantalla completa",
    "&Schermo intero", "&Fuld skærm"_cp, "&Helskärm"_cp);
const TLangText MenuStatusbar(
    "&Statusbar", "&Statusbalk", "&Statusleiste", "&Barre d'état"_cp, "&Barra de estado", "Barra di &stato",
    "&Statuslinje", "&Statusfält"_cp);
// Dutch and German take the T, since their status bar items "&Statusbalk" and "&Statusleiste" hold
// the S. French underlines roue instead of Barre for the same reason: "&Barre d'état" has the B.
const TLangText MenuSteeringWheel(
    "Steering &Wheel", "S&tuurwiel", "S&teuerrad", "Barre à &roue"_cp, "&Timón"_cp, "&Timone", "&Rat",
    "&Ratt");
const TLangText MenuShowWind(
    "Show &Wind", "&Wind tonen", "&Wind anzeigen", "Afficher le &vent", "Mostrar &viento", "Mostra &vento",
    "Vis &vind", "Visa &vind");
// Six languages underline the E after the V, because V is already the key of a neighbouring row:
// Dutch has "&Volledig scherm", and French, Spanish, Italian, Danish and Swedish underline the V
// of their word for wind in MenuShowWind. Moving a key in either of those rows can therefore free
// or block the V here.
const TLangText MenuVectorDiagram(
    "&Vector Diagram", "V&ectordiagram", "&Vektordiagramm", "Diagramme v&ectoriel", "Diagrama v&ectorial",
    "Diagramma v&ettoriale", "V&ektordiagram", "V&ektordiagram");
// Plural and without dots, in contrast to the singular MenuCamera, which ends in dots. The two
// names differ by one letter in code, so check which one a menu really needs; the compiler accepts
// both.
const TLangText MenuCameras(
    "&Cameras", "&Camera's", "&Kameras", "&Caméras"_cp, "&Cámaras"_cp, "&Telecamere", "&Kameraer",
    "&Kameror");
const TLangText MenuCamera(
    "&Camera...", "&Camera...", "&Kamera...", "&Caméra..."_cp, "&Cámara..."_cp, "&Telecamera...",
    "&Kamera...", "&Kamera...");
// French, Spanish and Italian put the adjective after the noun and underline it there, so their
// key is A, as in English, and not the C or T with which their noun begins.
const TLangText MenuAutomaticCameras(
    "&Automatic Cameras", "&Automatische camera's", "&Automatische Kameras", "Caméras &automatiques"_cp,
    "Cámaras &automáticas"_cp, "Telecamere &automatiche", "&Automatiske kameraer", "&Automatiska kameror");
const TLangText MenuCameraFree("&Free", "&Vrij", "&Frei", "&Libre", "&Libre", "&Libera", "&Fri", "&Fri");
// Forms a pair with the fixed variant in the next row. The words are the same up to the bracketed
// ending, so the access key is what separates them on the keyboard: here it is the B of the boat
// word in all eight languages.
const TLangText MenuCameraFollowBoat(
    "Follow &Boat", "&Boot volgen", "&Boot folgen", "Suivre le &bateau", "Seguir el &barco",
    "Segui la &barca", "Følg &båden"_cp, "Följ &båten"_cp);
// The key moves away from the B used by the plain variant. English goes from "Follow &Boat" to
// "F&ollow Boat (fixed)", Dutch from "&Boot" to "B&oot", and Danish and Swedish land on ø and ö,
// which makes their access keys letters outside ASCII.
const TLangText MenuCameraFollowBoatFixed(
    "F&ollow Boat (fixed)", "B&oot volgen (vast)", "B&oot folgen (fest)", "S&uivre le bateau (fixe)",
    "S&eguir el barco (fijo)", "S&egui la barca (fissa)", "F&ølg båden (fast)"_cp, "F&ölj båten (fast)"_cp);
// French underlines the A of barreur, because "Suivre le &bateau" in the follow row has the B. The
// other languages use the first letter of their word for the helmsman.
const TLangText MenuCameraFromHelmsman(
    "From &Helmsman", "Vanaf &roerganger", "Vom &Steuermann", "Depuis le b&arreur", "Desde el &timonel",
    "Dal &timoniere", "Fra &rorgængeren"_cp, "Från &rorsman"_cp);
// Shifts the key one letter further than the plain variant: English goes from H to E, German from
// S to T, and Danish and Swedish from R to O. French, which already started at the second letter,
// moves from A to R.
const TLangText MenuCameraFromHelmsmanFixed(
    "From H&elmsman (fixed)", "Vanaf r&oerganger (vast)", "Vom S&teuermann (fest)",
    "Depuis le ba&rreur (fixe)", "Desde el t&imonel (fijo)", "Dal t&imoniere (fissa)",
    "Fra r&orgængeren (fast)"_cp, "Från r&orsman (fast)"_cp);
// Dutch, Danish and Swedish have a preposition between verb and boat, and German puts the verb
// last, so the phrase cannot be assembled from the Boat row and a verb. The whole sentence is kept
// per language instead.
const TLangText MenuCameraLookAtBoat(
    "&Look at Boat", "&Kijk naar boot", "Auf Boot &schauen", "&Regarder le bateau", "&Mirar al barco",
    "&Guarda la barca", "&Se på båden"_cp, "&Titta på båten"_cp);
const TLangText MenuInstruments(
    "&Instruments", "&Instrumenten", "&Instrumente", "&Instruments", "&Instrumentos", "&Strumenti",
    "&Instrumenter", "&Instrument");
const TLangText MenuAutopilot(
    "&Autopilot", "&Automatische piloot", "&Autopilot", "Pilote &automatique", "Piloto &automático"_cp,
    "Pilota &automatico", "&Autopilot", "&Autopilot");
// A sea chart is meant, not a diagram: German says Seekarte, Danish Søkort, and Spanish and
// Italian add the word for nautical. A new translation should keep to that sense.
const TLangText MenuChart(
    "&Chart", "&Kaart", "&Seekarte", "&Carte", "&Carta náutica"_cp, "&Carta nautica", "&Søkort"_cp,
    "&Sjökort"_cp);
// English reads the C of Chart as taken and underlines the O of "Cl&ock"; Dutch likewise leaves
// the K to "&Kaart" and takes L.
const TLangText MenuClock("Cl&ock", "K&lok", "&Uhr", "&Horloge", "&Reloj", "&Orologio", "&Ur", "K&locka");
// Third in a run of words sharing a first letter. In English the keys go C for Chart, O for Clock
// and P for Compass; in Dutch K for Kaart, L for Klok and P for Kompas. Changing one of the three
// means checking the other two.
const TLangText MenuCompass(
    "Com&pass", "Kom&pas", "Kom&pass", "Com&pas", "&Brújula"_cp, "&Bussola", "Kom&pas", "Kom&pass");
// English underlines the S in the middle of the word, since "&Engine Control" in the next row uses
// the E. Dutch avoids the issue with a different word that starts with D.
const TLangText MenuEchosounder(
    "Echo&sounder", "&Dieptemeter", "&Echolot", "&Sondeur", "&Sonda", "Eco&scandaglio", "&Ekkolod",
    "&Ekolod");
const TLangText MenuEngineControl(
    "&Engine Control", "&Motorbediening", "&Motorsteuerung", "Commande &moteur", "Control del &motor",
    "Controllo &motore", "&Motorstyring", "&Motorstyrning");
// The slots are matched by position, so a language without its own text still needs its "" in
// place. Leaving out the Spanish one would move the Italian, Danish and Swedish texts one language
// forward, with no visible sign of it in the code.
const TLangText MenuGPS("&GPS", "&GPS", "&GPS", "&GPS", "", "&GPS", "&GPS", "");
// This is the ship's log, the instrument that measures speed through the water, and not a list of
// recorded events. French Loch, Spanish Corredera and Italian Solcometro show the meaning that the
// English word leaves open.
const TLangText MenuLog("&Log", "&Log", "&Log", "&Loch", "&Corredera", "&Solcometro", "&Log", "&Logg");
const TLangText MenuMeteo(
    "&Meteo", "&Meteo", "&Wetter", "&Météo"_cp, "&Meteorología"_cp, "&Meteo", "&Vejr", "&Väder"_cp);
const TLangText MenuWaterBallast(
    "&Water Ballast", "&Waterballast", "&Wasserballast", "&Ballast d'eau", "Lastre de &agua",
    "Zavorra d'&acqua", "&Vandballast", "&Vattenbarlast");
// French is the one language here that uses a word of its own, Discussion, with D as its key. The
// KeyChatMode row follows it with "Mode discussion", so the two should be changed together.
const TLangText MenuChat("&Chat", "&Chat", "&Chat", "&Discussion", "&Chat", "&Chat", "&Chat", "&Chatt");
// Match stands for a sailing race, as German Wettfahrt, French régate, Spanish and Italian regata
// and Danish kapsejlads show. KeyMatchStartStop uses the same words, and a change of term should
// reach that row as well.
const TLangText MenuStartMatch(
    "&Start Match", "Wedstrijd &starten", "Wettfahrt &starten", "&Démarrer la régate"_cp, "&Iniciar regata",
    "&Avvia regata", "&Start kapsejlads", "&Starta kappsegling");
// French, Danish and Swedish move the key to the second letter, giving R, T and T. In Danish and
// Swedish the S is already used by "&Start kapsejlads" and "&Starta kappsegling"; start and stop
// share their first two letters there, which leaves the T as the next choice.
const TLangText MenuStopMatch(
    "&Stop Match", "Wedstrijd &stoppen", "Wettfahrt &beenden", "A&rrêter la régate"_cp, "&Detener regata",
    "&Ferma regata", "S&top kapsejlads", "S&toppa kappsegling");
// The Options row repeats these words without the &. Danish uses Indstillinger both here and for
// the settings items, so in that language options and settings cannot be told apart by the word
// alone.
const TLangText MenuOptions(
    "&Options", "&Opties", "&Optionen", "&Options", "&Opciones", "&Opzioni", "&Indstillinger", "&Alternativ");
const TLangText MenuPerformance(
    "&Performance...", "&Prestaties...", "&Leistung...", "&Performances...", "&Rendimiento...",
    "&Prestazioni...", "&Ydeevne...", "&Prestanda...");
const TLangText MenuUnits(
    "&Units...", "&Eenheden...", "&Einheiten...", "&Unités..."_cp, "&Unidades...", "&Unità..."_cp,
    "&Enheder...", "&Enheter...");
const TLangText MenuSound("&Sound", "&Geluid", "&Ton", "&Son", "&Sonido", "&Audio", "&Lyd", "&Ljud");
// From this row through MenuWindSounds the texts have no &, so no letter is underlined. Windows
// then matches the first letter of the item when a key is pressed in an open menu. Unlike the
// other menu rows, these texts can also be drawn outside a menu as they are.
const TLangText MenuBoatSounds(
    "Boat Sounds", "Bootgeluiden", "Bootsgeräusche"_cp, "Sons du bateau", "Sonidos del barco",
    "Suoni della barca", "Bådlyde"_cp, "Båtljud"_cp);
// French and Italian elide the article before a vowel ("Sons de l'environnement", "Suoni
// dell'ambiente"), while boat and wind take other forms. That is why every kind of sound has a
// full phrase and none is built from a common "Sounds of" part.
const TLangText MenuEnvironmentSounds(
    "Environment Sounds", "Omgevingsgeluiden", "Umgebungsgeräusche"_cp, "Sons de l'environnement",
    "Sonidos del entorno", "Suoni dell'ambiente", "Miljølyde"_cp, "Miljöljud"_cp);
const TLangText MenuInstrumentSounds(
    "Instrument Sounds", "Instrumentgeluiden", "Instrumentgeräusche"_cp, "Sons des instruments",
    "Sonidos de instrumentos", "Suoni degli strumenti", "Instrumentlyde", "Instrumentljud");
const TLangText MenuWaterSounds(
    "Water Sounds", "Watergeluiden", "Wassergeräusche"_cp, "Sons de l'eau", "Sonidos del agua",
    "Suoni dell'acqua", "Vandlyde", "Vattenljud");
// Dutch, German, Danish and Swedish simply say animal sounds, and French, Spanish and Italian say
// fauna. The row is about birds and other animals as a group, so a narrower word would not fit the
// other slots.
const TLangText MenuWildlifeSounds(
    "Wildlife Sounds", "Dierengeluiden", "Tiergeräusche"_cp, "Sons de la faune", "Sonidos de fauna",
    "Suoni della fauna", "Dyrelyde", "Djurljud");
const TLangText MenuWindSounds(
    "Wind Sounds", "Windgeluiden", "Windgeräusche"_cp, "Sons du vent", "Sonidos del viento",
    "Suoni del vento", "Vindlyde", "Vindljud");

// Key functions shown in the help window.
const TLangText HelpAction(
    "Action", "Actie", "Aktion", "Action", "Acción"_cp, "Azione", "Handling", "Åtgärd"_cp);
// Keys on a keyboard are meant, as the Dutch Toetsen, German Tasten and French Touches make clear.
// English uses one word for these and for door keys, which makes it a poor guide for a new
// translation.
const TLangText HelpKeys("Keys", "Toetsen", "Tasten", "Touches", "Teclas", "Tasti", "Taster", "Tangenter");
// Holds the same eight texts as LauncherHelp. They stay separate rows with separate addresses, so
// code that needs to know which one it has must compare the row and not the text.
const TLangText HelpTitle("Help", "Help", "Hilfe", "Aide", "Ayuda", "Guida", "Hjælp"_cp, "Hjälp"_cp);
// From here on the rows name what a key does, in plain text without &. An ampersand copied over
// from the matching menu row would be out of place, since these are descriptions and not menu
// items.
const TLangText KeyAutomaticCameraSelection(
    "Automatic camera selection", "Automatische cameraselectie", "Automatische Kameraauswahl",
    "Sélection automatique de la caméra"_cp, "Selección automática de cámara"_cp,
    "Selezione automatica della telecamera", "Automatisk kameravalg", "Automatiskt kameraval");
const TLangText KeyLookAtNextBoat(
    "Look at next boat", "Kijk naar volgende boot", "Nächstes Boot ansehen"_cp, "Regarder le bateau suivant",
    "Mirar al siguiente barco", "Guarda la barca successiva", "Se på næste båd"_cp, "Titta på nästa båt"_cp);
const TLangText KeyChatMode(
    "Chat mode", "Chatmodus", "Chatmodus", "Mode discussion", "Modo chat", "Modalità chat"_cp, "Chattilstand",
    "Chattläge"_cp);
const TLangText KeyClutch(
    "Clutch", "Koppeling", "Kupplung", "Embrayage", "Embrague", "Frizione", "Kobling", "Koppling");
// One text covers both directions of the switch, so it says nothing about the present state of the
// engine. KeyStartEngine is the separate row for starting alone.
const TLangText KeyEngineOnOff(
    "Engine on/off", "Motor aan/uit", "Motor ein/aus", "Moteur marche/arrêt"_cp, "Motor encendido/apagado",
    "Motore acceso/spento", "Motor til/fra", "Motor på/av"_cp);
// Names both states, full screen and windowed, because one key leads from either to the other.
// MenuFullScreen names just the full-screen state, and ConfigWindowed just the windowed one.
const TLangText KeyToggleFullScreen(
    "Toggle Full screen/windowed", "Wisselen volledig scherm/venster", "Vollbild/Fenster umschalten",
    "Basculer plein écran/fenêtre"_cp, "Alternar pantalla completa/ventana",
    "Alterna schermo intero/finestra", "Skift fuld skærm/vindue"_cp, "Växla helskärm/fönster"_cp);
// French and Italian use exactly the same words here as in KeyLiftEngine, so both rows read alike
// in those two languages. The other six have different verbs, which keeps the rows from being
// interchangeable.
const TLangText KeyHoistEngine(
    "Hoist engine", "Motor ophalen", "Motor hochziehen", "Relever le moteur", "Izar el motor",
    "Sollevare il motore", "Hejs motor", "Hissa motor");
const TLangText KeyHorn("Horn", "Hoorn", "Horn", "Avertisseur", "Bocina", "Tromba", "Horn", "Signalhorn");
// The lights of a vessel are meant: French says Feux and Swedish Lanternor, both words for lights
// carried by ships. A word for room lighting would miss that.
const TLangText KeyLights(
    "Lights", "Verlichting", "Beleuchtung", "Feux", "Luces", "Luci", "Lys", "Lanternor");
const TLangText KeyMatchStartStop(
    "Match start/stop", "Wedstrijd start/stop", "Wettfahrt Start/Stopp", "Régate départ/arrêt"_cp,
    "Regata inicio/parada", "Regata avvio/arresto", "Kapsejlads start/stop", "Kappsegling start/stopp");
// Mooring here means coming alongside and making fast, as Dutch aanleggen and German Anlegen show.
// StatusMooringSpeedExceeded and MaxMoorSpeed are built on the same word in every language but
// differ in form, so a change of term touches all three rows.
const TLangText KeyMooringMode(
    "Mooring mode on/off", "Aanlegmodus aan/uit", "Anlegemodus ein/aus", "Mode amarrage marche/arrêt"_cp,
    "Modo de amarre activado/desactivado", "Modalità ormeggio attiva/disattiva"_cp,
    "Fortøjningstilstand til/fra"_cp, "Förtöjningsläge på/av"_cp);
// The jet bucket is the flap that deflects the water of a jet drive, which German calls
// Umkehrklappe and French déflecteur. This row is about moving it; KeySelectJetBucketAsymmetric is
// about choosing it as the control to use. Keep the verbs apart when editing, since the rest of
// the two texts is almost the same.
const TLangText KeyMoveJetBucketAsymmetric(
    "Move jet bucket asymetrical", "Jetbak asymmetrisch bewegen", "Umkehrklappe asymmetrisch bewegen",
    "Déplacer le déflecteur asymétriquement"_cp, "Mover el deflector asimétricamente"_cp,
    "Muovere il deflettore in modo asimmetrico", "Flyt jetskovl asymmetrisk",
    "Flytta jetskopan asymmetriskt");
const TLangText KeyMoveJetBucketSymmetric(
    "Move jet bucket symetrical", "Jetbak symmetrisch bewegen", "Umkehrklappe symmetrisch bewegen",
    "Déplacer le déflecteur symétriquement"_cp, "Mover el deflector simétricamente"_cp,
    "Muovere il deflettore in modo simmetrico", "Flyt jetskovl symmetrisk", "Flytta jetskopan symmetriskt");
// In this row the adjective belongs to the throttle, whereas in the jet bucket rows it describes
// the movement. German shows the difference by its ending: "Asymmetrischen Gashebel bewegen" here,
// "asymmetrisch bewegen" there. The translations cannot be copied from one pair to the other by
// swapping the noun.
const TLangText KeyMoveThrottleAsymmetric(
    "Move asymetric throttle", "Asymmetrische gashendel bewegen", "Asymmetrischen Gashebel bewegen",
    "Déplacer la manette des gaz asymétrique"_cp, "Mover el acelerador asimétrico"_cp,
    "Muovere l'acceleratore asimmetrico", "Flyt asymmetrisk gashåndtag"_cp, "Flytta asymmetriskt gasreglage");
const TLangText KeyMoveThrottleSymmetric(
    "Move symetric throttle", "Symmetrische gashendel bewegen", "Symmetrischen Gashebel bewegen",
    "Déplacer la manette des gaz symétrique"_cp, "Mover el acelerador simétrico"_cp,
    "Muovere l'acceleratore simmetrico", "Flyt symmetrisk gashåndtag"_cp, "Flytta symmetriskt gasreglage");
// SLC is kept unchanged in all eight languages. There is a symmetric text alone for this jet,
// unlike the bucket and the throttle, which have an asymmetric row as well.
const TLangText KeyMoveSLCJetSymmetric(
    "Move SLC jet symetrical", "SLC-jet symmetrisch bewegen", "SLC-Jet symmetrisch bewegen",
    "Déplacer le jet SLC symétriquement"_cp, "Mover el chorro SLC simétricamente"_cp,
    "Muovere il getto SLC in modo simmetrico", "Flyt SLC-jet symmetrisk", "Flytta SLC-jet symmetriskt");
const TLangText KeyMoveCamera(
    "Move camera", "Camera bewegen", "Kamera bewegen", "Déplacer la caméra"_cp, "Mover la cámara"_cp,
    "Muovere la telecamera", "Flyt kamera", "Flytta kamera");
// Names the physical keys and not an action: the digits are the labels on the numeric keypad and
// stay the same in each language, with just the word for the keypad translated. If the keys in use
// change, all eight slots have to follow.
const TLangText KeyNumeric2468(
    "Numeric 2, 4, 6, 8", "Numeriek 2, 4, 6, 8", "Ziffernblock 2, 4, 6, 8", "Pavé numérique 2, 4, 6, 8"_cp,
    "Teclado numérico 2, 4, 6, 8"_cp, "Tastierino numerico 2, 4, 6, 8", "Numerisk 2, 4, 6, 8",
    "Numerisk 2, 4, 6, 8");
// Uses the same keypad word per language as KeyNumeric2468, so the two entries read as one family.
// The plus and minus are key labels and stay untranslated.
const TLangText KeyNumericPlusMinus(
    "Numeric +, -", "Numeriek +, -", "Ziffernblock +, -", "Pavé numérique +, -"_cp,
    "Teclado numérico +, -"_cp, "Tastierino numerico +, -", "Numerisk +, -", "Numerisk +, -");
const TLangText KeyPause("Pause", "Pauze", "Pause", "Pause", "Pausa", "Pausa", "Pause", "Paus");
const TLangText KeyResetSimulation(
    "Reset simulation", "Simulatie herstellen", "Simulation zurücksetzen"_cp,
    "Réinitialiser la simulation"_cp, "Restablecer la simulación"_cp, "Reimposta la simulazione",
    "Nulstil simulering", "Återställ simulering"_cp);
const TLangText KeyRotateCamera(
    "Rotate camera", "Camera draaien", "Kamera drehen", "Faire pivoter la caméra"_cp, "Girar la cámara"_cp,
    "Ruotare la telecamera", "Drej kamera", "Rotera kamera");
// Spanish and Italian use the same word for the rudder as for the steering wheel (Timón, Timone),
// as the MenuSteeringWheel row shows. In those languages the context has to tell the two apart,
// and replacing one by searching for the word would hit both.
const TLangText KeyRudder("Rudder", "Roer", "Ruder", "Gouvernail", "Timón"_cp, "Timone", "Ror", "Roder");
// Choosing the control, not moving it: compare KeyMoveJetBucketAsymmetric. Four rows combine
// bucket or throttle with symmetric or asymmetric, and the word order differs so much between
// languages that each combination is written out in full.
const TLangText KeySelectJetBucketAsymmetric(
    "Select asymmetrical jet bucket control", "Asymmetrische jetbakbediening selecteren",
    "Asymmetrische Steuerung der Umkehrklappe wählen"_cp,
    "Sélectionner la commande asymétrique du déflecteur"_cp,
    "Seleccionar control asimétrico del deflector"_cp, "Selezionare il comando asimmetrico del deflettore",
    "Vælg asymmetrisk styring af jetskovl"_cp, "Välj asymmetrisk styrning av jetskopa"_cp);
const TLangText KeySelectThrottleAsymmetric(
    "Select asymmetrical throttle control", "Asymmetrische gasbediening selecteren",
    "Asymmetrische Gassteuerung wählen"_cp, "Sélectionner la commande des gaz asymétrique"_cp,
    "Seleccionar control asimétrico del acelerador"_cp,
    "Selezionare il comando asimmetrico dell'acceleratore", "Vælg asymmetrisk gasstyring"_cp,
    "Välj asymmetrisk gasstyrning"_cp);
const TLangText KeySelectCamera(
    "Select camera", "Camera selecteren", "Kamera wählen"_cp, "Sélectionner la caméra"_cp,
    "Seleccionar cámara"_cp, "Selezionare la telecamera", "Vælg kamera"_cp, "Välj kamera"_cp);
const TLangText KeySelectJetBucketSymmetric(
    "Select symmetrical jet bucket control", "Symmetrische jetbakbediening selecteren",
    "Symmetrische Steuerung der Umkehrklappe wählen"_cp,
    "Sélectionner la commande symétrique du déflecteur"_cp, "Seleccionar control simétrico del deflector"_cp,
    "Selezionare il comando simmetrico del deflettore", "Vælg symmetrisk styring af jetskovl"_cp,
    "Välj symmetrisk styrning av jetskopa"_cp);
const TLangText KeySelectThrottleSymmetric(
    "Select symmetric throttle control", "Symmetrische gasbediening selecteren",
    "Symmetrische Gassteuerung wählen"_cp, "Sélectionner la commande des gaz symétrique"_cp,
    "Seleccionar control simétrico del acelerador"_cp, "Selezionare il comando simmetrico dell'acceleratore",
    "Vælg symmetrisk gasstyring"_cp, "Välj symmetrisk gasstyrning"_cp);
// Trim is the tilt of the engine, and this row chooses it as the thing to control. KeyTrimEngine
// describes the trimming itself, in the way the select and move rows of the throttle relate to
// each other.
const TLangText KeySelectEngineTrim(
    "Select engine-trim control", "Motortrimbediening selecteren", "Motortrimmsteuerung wählen"_cp,
    "Sélectionner la commande de trim du moteur"_cp, "Seleccionar control de trimado del motor",
    "Selezionare il comando del trim motore", "Vælg motortrimstyring"_cp, "Välj motortrimstyrning"_cp);
// The screw is the ship's propeller and its pitch the angle of the blades, which German renders as
// Steigung des Propellers and French as pas d'hélice. ScrewDirection uses the same propeller words
// for the sense of rotation.
const TLangText KeySelectScrewPitch(
    "Select screw pitch control", "Spoedbediening schroef selecteren",
    "Steigungssteuerung des Propellers wählen"_cp, "Sélectionner la commande du pas d'hélice"_cp,
    "Seleccionar control del paso de la hélice"_cp, "Selezionare il comando del passo dell'elica",
    "Vælg styring af propelstigning"_cp, "Välj styrning av propellstigning"_cp);
// Has the words of MenuShowWind without the & in all eight languages. A changed wording should be
// made in both rows, with the & added back in the menu one.
const TLangText KeyShowWind(
    "Show wind", "Wind tonen", "Wind anzeigen", "Afficher le vent", "Mostrar viento", "Mostra vento",
    "Vis vind", "Visa vind");
const TLangText KeySoundOnOff(
    "Sound on/off", "Geluid aan/uit", "Ton ein/aus", "Son marche/arrêt"_cp, "Sonido activado/desactivado",
    "Audio attivo/disattivo", "Lyd til/fra", "Ljud på/av"_cp);
const TLangText KeyStartEngine(
    "Start engine", "Motor starten", "Motor starten", "Démarrer le moteur"_cp, "Arrancar el motor",
    "Avviare il motore", "Start motor", "Starta motor");
// The hyphen in German "ein-/ausblenden" stands for the second half of the word, which both verbs
// share: einblenden and ausblenden. It must stay with the slash, as "ein/ausblenden" would lose
// that meaning.
const TLangText KeyShowHideStatusbar(
    "Show/hide statusbar", "Statusbalk tonen/verbergen", "Statusleiste ein-/ausblenden",
    "Afficher/masquer la barre d'état"_cp, "Mostrar/ocultar barra de estado",
    "Mostra/nascondi barra di stato", "Vis/skjul statuslinje", "Visa/dölj statusfält"_cp);
// Spanish and Italian write timón and timone, the words KeyRudder uses for the rudder, so in those
// languages it is the verb pair show/hide that points to the wheel on the screen.
const TLangText KeyShowHideSteeringWheel(
    "Show/hide steering wheel", "Stuurwiel tonen/verbergen", "Steuerrad ein-/ausblenden",
    "Afficher/masquer la barre à roue"_cp, "Mostrar/ocultar timón"_cp, "Mostra/nascondi timone",
    "Vis/skjul rat", "Visa/dölj ratt"_cp);
const TLangText KeyTrimEngine(
    "Trim engine", "Motor trimmen", "Motor trimmen", "Régler le trim du moteur"_cp, "Trimar el motor",
    "Regolare il trim del motore", "Trim motor", "Trimma motor");
// The bowscrew is a thruster in the bow that pushes the ship sideways, in German Bugstrahlruder
// and in French propulseur d'étrave. This row gives no direction; the next two do.
const TLangText KeyUseBowscrew(
    "Use bowscrew", "Boegschroef gebruiken", "Bugstrahlruder benutzen", "Utiliser le propulseur d'étrave"_cp,
    "Usar la hélice de proa"_cp, "Usare l'elica di prua", "Brug bovpropel", "Använd bogpropeller"_cp);
// Port is the left-hand side when facing forward: bakboord, bâbord, babor. It has nothing to do
// with the Port row near the end, which names a connection. Most languages drop the verb "use"
// here, so the text is not the previous row with a direction added.
const TLangText KeyUseBowscrewToPort(
    "Use bowscrew to port", "Boegschroef naar bakboord", "Bugstrahlruder nach Backbord",
    "Propulseur d'étrave vers bâbord"_cp, "Hélice de proa a babor"_cp, "Elica di prua a sinistra",
    "Bovpropel til bagbord", "Bogpropeller åt babord"_cp);
// Starboard is the right-hand side when facing forward. Bakboord and stuurboord, or Backbord and
// Steuerbord, are easily swapped when editing, and a swap would tell the user the opposite of what
// the key does.
const TLangText KeyUseBowscrewToStarboard(
    "Use bowscrew to starboard", "Boegschroef naar stuurboord", "Bugstrahlruder nach Steuerbord",
    "Propulseur d'étrave vers tribord"_cp, "Hélice de proa a estribor"_cp, "Elica di prua a dritta",
    "Bovpropel til styrbord", "Bogpropeller åt styrbord"_cp);
const TLangText KeyZoomCamera(
    "Zoom camera", "Camera zoomen", "Kamera zoomen", "Zoomer la caméra"_cp, "Zoom de la cámara"_cp,
    "Zoom della telecamera", "Zoom kamera", "Zooma kamera");
// Has its own row beside KeyHoistEngine even though French and Italian give both the same text.
// Taking one out on the strength of those two languages would lose the difference in the other
// six.
const TLangText KeyLiftEngine(
    "Lift Engine", "Motor optillen", "Motor anheben", "Relever le moteur", "Levantar el motor",
    "Sollevare il motore", "Løft motor"_cp, "Lyft motor");
const TLangText KeyLiftRudder(
    "Lift Rudder", "Roer optillen", "Ruder anheben", "Relever le gouvernail", "Levantar el timón"_cp,
    "Sollevare il timone", "Løft ror"_cp, "Lyft roder");
// Languages differ in how they name engine speed: Spanish keeps RPM, Italian says giri, and Dutch,
// German, Danish and Swedish use a full word for the number of revolutions. The abbreviation is
// therefore not a fixed part to be inserted by code.
const TLangText KeyChangeMinimumRPM(
    "Change Minumum RPM", "Minimumtoerental wijzigen", "Mindestdrehzahl ändern"_cp,
    "Modifier le régime minimal"_cp, "Cambiar las RPM mínimas"_cp, "Modificare i giri minimi",
    "Skift minimum omdrejningstal", "Ändra lägsta varvtal"_cp);

// Status texts of the view.
const TLangText StatusInitializing(
    "Initializing...", "Initialiseren...", "Initialisierung...", "Initialisation...", "Inicializando...",
    "Inizializzazione...", "Initialiserer...", "Initierar...");
const TLangText StatusLoadingBoat(
    "Loading boat...", "Boot laden...", "Boot wird geladen...", "Chargement du bateau...",
    "Cargando barco...", "Caricamento barca...", "Indlæser båd..."_cp, "Läser in båt..."_cp);
const TLangText StatusLoadingScenery(
    "Loading Scenery...", "Landschap laden...", "Landschaft wird geladen...", "Chargement du paysage...",
    "Cargando escenario...", "Caricamento scenario...", "Indlæser landskab..."_cp, "Läser in landskap..."_cp);
const TLangText StatusLoadingSituation(
    "Loading situation...", "Situatie laden...", "Situation wird geladen...", "Chargement de la situation...",
    "Cargando situación..."_cp, "Caricamento situazione...", "Indlæser situation..."_cp,
    "Läser in situation..."_cp);
const TLangText StatusUpdatingEnvironment(
    "Updating environment...", "Omgeving bijwerken...", "Umgebung wird aktualisiert...",
    "Mise à jour de l'environnement..."_cp, "Actualizando entorno...", "Aggiornamento ambiente...",
    "Opdaterer miljø..."_cp, "Uppdaterar miljö..."_cp);
// Describes a state that lasts, not work in progress, so it has no dots, unlike the loading texts
// above it. Dutch says Gepauzeerd, meaning paused, and French, Spanish and Italian say in pause.
const TLangText StatusPausing(
    "Pausing", "Gepauzeerd", "Pause", "En pause", "En pausa", "In pausa", "Pause", "Paus");
// The letter P is written into all eight sentences. If another key were to resume the simulation,
// each slot would need the new letter, as nothing here fills it in.
const TLangText StatusPressPToResume(
    "Press P to resume", "Druk op P om verder te gaan", "P drücken zum Fortsetzen"_cp,
    "Appuyez sur P pour reprendre", "Pulse P para continuar", "Premere P per riprendere",
    "Tryk på P for at fortsætte"_cp, "Tryck på P för att fortsätta"_cp);
// Same words as MenuSlowMotion without the &, and StatusFastMotion relates to MenuFastMotion in
// the same way. The menu text cannot stand in for it, because its ampersand would have to be
// stripped first.
const TLangText StatusSlowMotion(
    "Slow Motion", "Vertraagd", "Zeitlupe", "Ralenti", "Cámara lenta"_cp, "Rallentatore", "Langsom",
    "Långsam"_cp);
const TLangText StatusFastMotion(
    "Fast Motion", "Versneld", "Zeitraffer", "Accéléré"_cp, "Cámara rápida"_cp, "Accelerato", "Hurtig",
    "Snabb");
// Danish and Swedish "Fast" means fixed and not quick. The slots look like untranslated or
// misplaced English at first sight, but they are right and should stay.
const TLangText StatusFixedPosition(
    "Fixed Position", "Vaste positie", "Feste Position", "Position fixe", "Posición fija"_cp,
    "Posizione fissa", "Fast position", "Fast position");
const TLangText StatusMooringSpeedExceeded(
    "Mooring speed exceeded", "Aanlegsnelheid overschreden", "Anlegegeschwindigkeit überschritten"_cp,
    "Vitesse d'amarrage dépassée"_cp, "Velocidad de amarre superada", "Velocità di ormeggio superata"_cp,
    "Fortøjningshastighed overskredet"_cp, "Förtöjningshastighet överskriden"_cp);
const TLangText StatusCamera(
    "Camera", "Camera", "Kamera", "Caméra"_cp, "Cámara"_cp, "Telecamera", "Kamera", "Kamera");

// Confirmations.
const TLangText ConfirmStopSimulation(
    "Are you sure to stop the simulation?", "Weet u zeker dat u de simulatie wilt stoppen?",
    "Möchten Sie die Simulation wirklich beenden?"_cp, "Voulez-vous vraiment arrêter la simulation ?"_cp,
    "¿Seguro que desea detener la simulación?"_cp, "Terminare davvero la simulazione?",
    "Er du sikker på, at du vil stoppe simuleringen?"_cp,
    "Är du säker på att du vill stoppa simuleringen?"_cp);
// Leaving a session and stopping the simulation are separate questions with separate rows, so the
// user is told which of the two is about to happen. French puts a space before the question mark
// and Spanish opens with an inverted one; both belong to the spelling and should survive an edit.
const TLangText ConfirmLeaveSession(
    "Are you sure to leave the session?", "Weet u zeker dat u de sessie wilt verlaten?",
    "Möchten Sie die Sitzung wirklich verlassen?"_cp, "Voulez-vous vraiment quitter la session ?",
    "¿Seguro que desea abandonar la sesión?"_cp, "Abbandonare davvero la sessione?",
    "Er du sikker på, at du vil forlade sessionen?"_cp, "Är du säker på att du vill lämna sessionen?"_cp);

// Boat settings and selection windows.
const TLangText Boat("Boat", "Boot", "Boot", "Bateau", "Barco", "Barca", "Båd"_cp, "Båt"_cp);
const TLangText BoatSettings(
    "Boat settings", "Bootinstellingen", "Booteinstellungen", "Paramètres du bateau"_cp,
    "Configuración del barco"_cp, "Impostazioni barca", "Bådindstillinger"_cp, "Båtinställningar"_cp);
// The verb comes last in Dutch and German and first in the others, so this is stored as one
// phrase. Joining the text of MenuBoatSelect to that of Boat would give the wrong order in those
// two languages.
const TLangText SelectBoat(
    "Select Boat", "Boot selecteren", "Boot auswählen"_cp, "Sélectionner un bateau"_cp, "Seleccionar barco",
    "Seleziona barca", "Vælg båd"_cp, "Välj båt"_cp);
const TLangText Crew(
    "Crew", "Bemanning", "Crew", "Équipage"_cp, "Tripulación"_cp, "Equipaggio", "Besætning"_cp,
    "Besättning"_cp);
// %d is the place for a whole number: with 3 the English text becomes "Crew member 3" and the
// German "Crewmitglied 3". Each translation must keep exactly one %d, because the same argument
// goes with whichever language is chosen.
const TLangText CrewMember(
    "Crew member %d", "Bemanningslid %d", "Crewmitglied %d", "Équipier %d"_cp, "Tripulante %d",
    "Membro dell'equipaggio %d", "Besætningsmedlem %d"_cp, "Besättningsmedlem %d"_cp);
const TLangText Options(
    "Options", "Opties", "Optionen", "Options", "Opciones", "Opzioni", "Indstillinger", "Alternativ");
// To load data, not a weight carried by the boat: Danish Indlæs and Swedish Läs in both mean read
// in. The English word allows either reading, so translate from the other slots.
const TLangText Load("Load", "Laden", "Laden", "Charger", "Cargar", "Carica", "Indlæs"_cp, "Läs in"_cp);
// Italian Data means date. It is a correct translation and not the English word data left in the
// wrong slot.
const TLangText BoatDate("Date", "Datum", "Datum", "Date", "Fecha", "Data", "Dato", "Datum");
const TLangText Style("Style", "Stijl", "Stil", "Style", "Estilo", "Stile", "Stil", "Stil");
const TLangText Version(
    "Version", "Versie", "Version", "Version", "Versión"_cp, "Versione", "Version", "Version");
// Singular, for one default choice. BoatDefaults is the plural row, and most languages spell out
// "default values" there, so an s added to this text would not produce it.
const TLangText Default(
    "Default", "Standaard", "Standard", "Par défaut"_cp, "Predeterminado", "Predefinito", "Standard",
    "Standard");
const TLangText BoatDefaults(
    "Defaults", "Standaardwaarden", "Standardwerte", "Valeurs par défaut"_cp, "Valores predeterminados",
    "Valori predefiniti", "Standardværdier"_cp, "Standardvärden"_cp);
// Equal to the Mass row in all eight languages. A change to one does not reach the other, so both
// have to be edited when the term changes.
const TLangText BoatMass("Mass", "Massa", "Masse", "Masse", "Masa", "Massa", "Masse", "Massa");
const TLangText Position(
    "Position", "Positie", "Position", "Position", "Posición"_cp, "Posizione", "Position", "Position");
const TLangText Activity(
    "Activity", "Activiteit", "Aktivität"_cp, "Activité"_cp, "Actividad", "Attività"_cp, "Aktivitet",
    "Aktivitet");
const TLangText Range("Range", "Bereik", "Bereich", "Plage", "Rango", "Intervallo", "Område"_cp, "Intervall");
// Spanish uses the feminine forms Izquierda and Derecha in this row and the next, which fit a side
// or a feminine noun. Beside a masculine noun the ending would be wrong.
const TLangText Left("Left", "Links", "Links", "Gauche", "Izquierda", "Sinistra", "Venstre", "Vänster"_cp);
const TLangText Right("Right", "Rechts", "Rechts", "Droite", "Derecha", "Destra", "Højre"_cp, "Höger"_cp);
// The sense in which the propeller turns, not the direction of travel: German Drehrichtung and
// Italian Senso di rotazione say so outright. The Direction row has the general word and would be
// too vague here.
const TLangText ScrewDirection(
    "Screw direction", "Draairichting schroef", "Drehrichtung des Propellers",
    "Sens de rotation de l'hélice"_cp, "Sentido de giro de la hélice"_cp, "Senso di rotazione dell'elica",
    "Propellens omløbsretning"_cp, "Propellerns rotationsriktning");
// A limit to be set, whereas StatusMooringSpeedExceeded is the message about passing one. Both use
// the same word for mooring speed in each language, which lets the user connect the message with
// the setting.
const TLangText MaxMoorSpeed(
    "Max. moor speed", "Max. aanlegsnelheid", "Max. Anlegegeschwindigkeit", "Vitesse d'amarrage max.",
    "Velocidad máx. de amarre"_cp, "Velocità max. di ormeggio"_cp, "Maks. fortøjningshastighed"_cp,
    "Max. förtöjningshastighet"_cp);
const TLangText Heading("Heading", "Koers", "Kurs", "Cap", "Rumbo", "Rotta", "Kurs", "Kurs");

// Start-situation and scenery windows.
const TLangText ChooseStartSituation(
    "Choose start situation", "Startsituatie kiezen", "Startsituation wählen"_cp,
    "Choisir la situation de départ"_cp, "Elegir situación inicial"_cp, "Scegli situazione iniziale",
    "Vælg startsituation"_cp, "Välj startsituation"_cp);
const TLangText SelectDemo(
    "Select demo", "Demo selecteren", "Demo auswählen"_cp, "Sélectionner une démo"_cp,
    "Seleccionar demostración"_cp, "Seleziona demo", "Vælg demo"_cp, "Välj demo"_cp);
const TLangText StartLastSituation(
    "Last situation", "Laatste situatie", "Letzte Situation", "Dernière situation"_cp, "Última situación"_cp,
    "Ultima situazione", "Seneste situation", "Senaste situation");
// No boat and no scenery need separate rows because the word for "no" follows the gender of the
// noun: German has "Kein Boot" but "Keine Landschaft", Danish "Ingen båd" but "Intet landskab".
// Putting the None row before a noun would go wrong in such cases.
const TLangText StartNoBoat(
    "No boat", "Geen boot", "Kein Boot", "Aucun bateau", "Ningún barco"_cp, "Nessuna barca", "Ingen båd"_cp,
    "Ingen båt"_cp);
const TLangText StartNoScenery(
    "No scenery", "Geen landschap", "Keine Landschaft", "Aucun paysage", "Ningún escenario"_cp,
    "Nessuno scenario", "Intet landskab", "Inget landskap");
// Has the words of MenuScenery without the & and the dots. Dutch, German, Danish and Swedish say
// landscape, a term the scenery messages further down also use.
const TLangText Scenery(
    "Scenery", "Landschap", "Landschaft", "Paysage", "Escenario", "Scenario", "Landskab", "Landskap");
const TLangText SelectScenery(
    "Select Scenery", "Landschap selecteren", "Landschaft auswählen"_cp, "Sélectionner un paysage"_cp,
    "Seleccionar escenario", "Seleziona scenario", "Vælg landskab"_cp, "Välj landskap"_cp);

// Launcher and updates.
const TLangText LauncherStart(
    "Start", "Start", "Start", "Démarrer"_cp, "Iniciar", "Avvia", "Start", "Starta");
const TLangText LauncherDemo("Demo", "Demo", "Demo", "Démo"_cp, "Demostración"_cp, "Demo", "Demo", "Demo");
const TLangText LauncherMultiplayer(
    "Multiplayer", "Multiplayer", "Mehrspieler", "Multijoueur", "Multijugador", "Multigiocatore",
    "Multiplayer", "Flerspelare");
const TLangText LauncherConfiguration(
    "Configuration", "Configuratie", "Konfiguration", "Configuration", "Configuración"_cp, "Configurazione",
    "Konfiguration", "Konfiguration");
const TLangText LauncherHelp("Help", "Help", "Hilfe", "Aide", "Ayuda", "Guida", "Hjælp"_cp, "Hjälp"_cp);
// Lower case in all eight languages, unlike its neighbours. Keep a new translation in lower case
// too, or one language will look different from the rest.
const TLangText LauncherBack(
    "back", "terug", "zurück"_cp, "retour", "atrás"_cp, "indietro", "tilbage", "tillbaka");
// Names the multiplayer session in full, while JoinSession, with the sessions texts, says just
// session and Join is the bare verb. The three go from most to least specific and are not
// interchangeable where space or context is limited.
const TLangText LauncherJoinSession(
    "Join multiplayer session", "Deelnemen aan multiplayersessie", "An Mehrspielersitzung teilnehmen",
    "Rejoindre une session multijoueur", "Unirse a una sesión multijugador"_cp,
    "Partecipa a una sessione multigiocatore", "Deltag i multiplayer-session",
    "Anslut till flerspelarsession");
const TLangText LauncherStartSession(
    "Start a multiplayer session", "Een multiplayersessie starten", "Eine Mehrspielersitzung starten",
    "Démarrer une session multijoueur"_cp, "Iniciar una sesión multijugador"_cp,
    "Avvia una sessione multigiocatore", "Start en multiplayer-session", "Starta en flerspelarsession");
const TLangText LauncherServerMissing(
    "Multiplayer server cannot be started because the server doesn''t exist.",
    "De multiplayerserver kan niet worden gestart omdat de server niet bestaat.",
    "Der Mehrspielerserver kann nicht gestartet werden, weil der Server nicht vorhanden ist.",
    "Le serveur multijoueur ne peut pas être démarré car le serveur n'existe pas."_cp,
    "No se puede iniciar el servidor multijugador porque el servidor no existe.",
    "Impossibile avviare il server multigiocatore perché il server non esiste."_cp,
    "Multiplayer-serveren kan ikke startes, fordi serveren ikke findes.",
    "Flerspelarservern kan inte startas eftersom servern inte finns.");
const TLangText UpdateSearching(
    "Searching for an update...", "Zoeken naar een update...", "Suche nach einem Update...",
    "Recherche d'une mise à jour..."_cp, "Buscando una actualización..."_cp, "Ricerca di un aggiornamento...",
    "Søger efter en opdatering..."_cp, "Söker efter en uppdatering..."_cp);
// An invitation to be clicked, so it describes what the click will do. UpdateSearching,
// UpdateLatestVersion and UpdateClickToDownload hold the texts for a running search, for no newer
// version and for a version that can be fetched.
const TLangText UpdateClickToCheck(
    "Click here to check for a program update", "Klik hier om te controleren op een programma-update",
    "Hier klicken, um nach einem Programm-Update zu suchen",
    "Cliquez ici pour rechercher une mise à jour du programme"_cp,
    "Haga clic aquí para buscar una actualización del programa"_cp,
    "Fare clic qui per cercare un aggiornamento del programma",
    "Klik her for at søge efter en programopdatering"_cp,
    "Klicka här för att söka efter en programuppdatering"_cp);
const TLangText UpdateLatestVersion(
    "You are already using the latest version", "U gebruikt al de nieuwste versie",
    "Sie verwenden bereits die neueste Version", "Vous utilisez déjà la dernière version"_cp,
    "Ya está usando la versión más reciente"_cp, "Si sta già utilizzando la versione più recente"_cp,
    "Du bruger allerede den nyeste version", "Du använder redan den senaste versionen"_cp);
// %s takes the version and the letter v is already part of the text, so the argument has to come
// without it: "2.1" gives "v2.1", while "v2.1" would show the v twice. Each slot has exactly one
// %s.
const TLangText UpdateClickToDownload(
    "Click here to download OHX v%s", "Klik hier om OHX v%s te downloaden",
    "Hier klicken, um OHX v%s herunterzuladen", "Cliquez ici pour télécharger OHX v%s"_cp,
    "Haga clic aquí para descargar OHX v%s"_cp, "Fare clic qui per scaricare OHX v%s",
    "Klik her for at hente OHX v%s", "Klicka här för att hämta OHX v%s"_cp);
// The pair \r\n is a Windows line break, and two in a row leave one empty line between the
// statement and the question. All eight texts have the same break, so the layout does not depend
// on the language.
const TLangText UpdateDownloadedQuery(
    "The update has been downloaded.\r\n\r\nDo you wish to update now?",
    "De update is gedownload.\r\n\r\nWilt u nu bijwerken?",
    "Das Update wurde heruntergeladen.\r\n\r\nMöchten Sie jetzt aktualisieren?"_cp,
    "La mise à jour a été téléchargée.\r\n\r\nVoulez-vous effectuer la mise à jour maintenant ?"_cp,
    "La actualización se ha descargado.\r\n\r\n¿Desea actualizar ahora?"_cp,
    "L'aggiornamento è stato scaricato.\r\n\r\nAggiornare ora?"_cp,
    "Opdateringen er hentet.\r\n\r\nVil du opdatere nu?",
    "Uppdateringen har hämtats.\r\n\r\nVill du uppdatera nu?"_cp);
// %s is the place of the file to run, set off by empty lines. English, Dutch and German continue
// the sentence after it, while the other five are worded to end on the file name. Code that cuts
// or extends the text after the placeholder would thus break some languages; each slot just has to
// keep its one %s.
const TLangText UpdateLater(
    "If you want to perform the update at a later time you will need to execute the file\r\n\r\n%s\r\n\r\nat that time.",
    "Als u de update later wilt uitvoeren, moet u op dat moment het bestand\r\n\r\n%s\r\n\r\nuitvoeren.",
    "Wenn Sie das Update später durchführen möchten, müssen Sie dann die Datei\r\n\r\n%s\r\n\r\nausführen."_cp,
    "Si vous souhaitez effectuer la mise à jour plus tard, vous devrez alors exécuter le fichier\r\n\r\n%s"_cp,
    "Si desea realizar la actualización más tarde, deberá ejecutar entonces el archivo\r\n\r\n%s"_cp,
    "Per eseguire l'aggiornamento in un secondo momento, sarà necessario eseguire il file\r\n\r\n%s"_cp,
    "Hvis du vil udføre opdateringen senere, skal du på det tidspunkt køre filen\r\n\r\n%s"_cp,
    "Om du vill utföra uppdateringen senare måste du då köra filen\r\n\r\n%s"_cp);
const TLangText ConfigGraphicsAdapter("Graphics Adapter", "Grafische kaart", "Grafikkarte", "Carte graphique",
                                      "Tarjeta gráfica"_cp, "Scheda grafica", "Grafikkort", "Grafikkort");
// Concerns how the picture is shown, and ConfigDisplay is the broader word for the screen part of
// the configuration. Italian uses video in both, so in that language the added "Modalità" carries
// the difference.
const TLangText ConfigDisplayMode("Display mode", "Beeldmodus", "Anzeigemodus", "Mode d'affichage",
                                  "Modo de pantalla", "Modalità video"_cp, "Skærmtilstand"_cp, "Visningsläge"_cp);
// Dutch, German, Spanish, Italian, Danish and Swedish say "in a window", which cannot be put in
// front of a noun as the English adjective can. It works as a label by itself.
const TLangText ConfigWindowed("Windowed", "In venster", "Im Fenster", "Fenêtré"_cp, "En ventana", "In finestra",
                               "I vindue", "I fönster"_cp);
// The word is the same in all eight languages, yet every slot is filled in. ConfigNoJoystick is
// the matching text for having none, with the negative written out per language.
const TLangText ConfigJoystick("Joystick", "Joystick", "Joystick", "Joystick", "Joystick", "Joystick", "Joystick",
                               "Joystick");
const TLangText ConfigNoJoystick("No joystick", "Geen joystick", "Kein Joystick", "Pas de joystick", "Sin joystick",
                                 "Nessun joystick", "Ingen joystick", "Ingen joystick");
const TLangText ConfigReverseXAxis("Reverse X-as", "X-as omkeren", "X-Achse umkehren", "Inverser l'axe X",
                                   "Invertir eje X", "Inverti asse X", "Vend X-aksen", "Vänd X-axeln"_cp);
const TLangText ConfigControl("Control", "Besturing", "Steuerung", "Commandes", "Control", "Controllo", "Styring",
                              "Styrning");
const TLangText ConfigDisplay("Display", "Beeld", "Anzeige", "Affichage", "Pantalla", "Video", "Skærm"_cp,
                              "Bildskärm"_cp);
const TLangText ConfigLanguage("Language", "Taal", "Sprache", "Langue", "Idioma", "Lingua", "Sprog", "Språk"_cp);

// Finding and joining sessions.
const TLangText FindSession(
    "Find session", "Sessie zoeken", "Sitzung suchen", "Rechercher une session", "Buscar sesión"_cp,
    "Cerca sessione", "Find session", "Sök session"_cp);
// Describes a search that is going on, where the FindSession row names the command to begin one.
// Dutch and German turn to a passive sentence here, so the form cannot be derived from the
// command.
const TLangText FindingSession(
    "Finding session", "Sessie wordt gezocht", "Sitzung wird gesucht", "Recherche de session",
    "Buscando sesión"_cp, "Ricerca sessione", "Søger session"_cp, "Söker session"_cp);
// Italian says Ferma here but "&Arresta" in MenuStop, so the two rows are not the same text with
// and without the &. Take care not to replace one by the other.
const TLangText Stop("Stop", "Stoppen", "Stopp", "Arrêter"_cp, "Detener", "Ferma", "Stop", "Stoppa");
const TLangText Join(
    "Join", "Deelnemen", "Teilnehmen", "Rejoindre", "Unirse", "Partecipa", "Deltag", "Anslut");
const TLangText JoinSession(
    "Join session", "Deelnemen aan sessie", "An Sitzung teilnehmen", "Rejoindre la session",
    "Unirse a la sesión"_cp, "Partecipa alla sessione", "Deltag i session", "Anslut till session");
const TLangText SessionName(
    "Session name", "Sessienaam", "Sitzungsname", "Nom de la session", "Nombre de la sesión"_cp,
    "Nome sessione", "Sessionsnavn", "Sessionsnamn");
const TLangText Players(
    "Players", "Spelers", "Spieler", "Joueurs", "Jugadores", "Giocatori", "Spillere", "Spelare");
// Address and port of the host have a row each, and both are about a network connection. The Port
// row near the end has a colon and in German another word, Anschluss, so it cannot serve for the
// second one.
const TLangText HostIPAddress(
    "Host IP address", "IP-adres host", "IP-Adresse des Hosts", "Adresse IP de l'hôte"_cp,
    "Dirección IP del host"_cp, "Indirizzo IP dell'host", "Værtens IP-adresse"_cp, "Värdens IP-adress"_cp);
const TLangText HostPort(
    "Host port", "Poort host", "Port des Hosts", "Port de l'hôte"_cp, "Puerto del host", "Porta dell'host",
    "Værtens port"_cp, "Värdens port"_cp);
const TLangText UseSessionServer(
    "Use session server", "Sessieserver gebruiken", "Sitzungsserver verwenden",
    "Utiliser un serveur de sessions", "Usar servidor de sesiones", "Usa server delle sessioni",
    "Brug sessionsserver", "Använd sessionsserver"_cp);
const TLangText SessionServerAddress(
    "Session server adress", "Adres sessieserver", "Adresse des Sitzungsservers",
    "Adresse du serveur de sessions", "Dirección del servidor de sesiones"_cp,
    "Indirizzo del server delle sessioni", "Sessionsserverens adresse", "Sessionsserverns adress");
const TLangText ConnectionType(
    "Type of connection", "Type verbinding", "Verbindungsart", "Type de connexion", "Tipo de conexión"_cp,
    "Tipo di connessione", "Forbindelsestype", "Anslutningstyp");
// The abbreviation LAN stays in brackets in every language, after the translated term. It is what
// a user is likely to recognise from the settings of the system.
const TLangText ConnectionLAN(
    "Local Area Network (LAN)", "Lokaal netwerk (LAN)", "Lokales Netzwerk (LAN)", "Réseau local (LAN)"_cp,
    "Red de área local (LAN)"_cp, "Rete locale (LAN)", "Lokalnetværk (LAN)"_cp, "Lokalt nätverk (LAN)"_cp);
const TLangText ConnectionSlowInternet(
    "Slow internet", "Langzaam internet", "Langsames Internet", "Internet lent", "Internet lento",
    "Internet lenta", "Langsomt internet", "Långsamt internet"_cp);
const TLangText ConnectionFastInternet(
    "Fast internet", "Snel internet", "Schnelles Internet", "Internet rapide", "Internet rápido"_cp,
    "Internet veloce", "Hurtigt internet", "Snabbt internet");
// A complete sentence with a full stop, about one session. NoSessionsFoundOn and SessionsFoundOn
// have no full stop and read as pieces of a longer line.
const TLangText SessionFound(
    "Session found.", "Sessie gevonden.", "Sitzung gefunden.", "Session trouvée."_cp, "Sesión encontrada."_cp,
    "Sessione trovata.", "Session fundet.", "Session hittad.");
// Ends on "on", so the name of a place has to follow, with a space between: the text itself has
// none at its end. "No" is already included, which means no number goes in front.
const TLangText NoSessionsFoundOn(
    "No sessions found on", "Geen sessies gevonden op", "Keine Sitzungen gefunden auf",
    "Aucune session trouvée sur"_cp, "No se encontraron sesiones en", "Nessuna sessione trovata su",
    "Ingen sessioner fundet på"_cp, "Inga sessioner hittades på"_cp);
// Begins in lower case and ends on "on", leaving room at both ends: with a count of 4 before it
// and a name after it, it reads "4 sessions found on" and then the name. German alone has a
// capital, because its nouns always do.
const TLangText SessionsFoundOn(
    "sessions found on", "sessies gevonden op", "Sitzungen gefunden auf", "sessions trouvées sur"_cp,
    "sesiones encontradas en", "sessioni trovate su", "sessioner fundet på"_cp, "sessioner hittades på"_cp);
// A small connecting word for use between two values, as in "2 of 5". French says sur, the form
// used for a part out of a total, and not de; in a different kind of phrase that word would be
// wrong.
const TLangText Of("of", "van", "von", "sur", "de", "di", "af", "av");
const TLangText NoSessionServerFoundOn(
    "No session server found on", "Geen sessieserver gevonden op", "Kein Sitzungsserver gefunden auf",
    "Aucun serveur de sessions trouvé sur"_cp, "No se encontró ningún servidor de sesiones en"_cp,
    "Nessun server delle sessioni trovato su", "Ingen sessionsserver fundet på"_cp,
    "Ingen sessionsserver hittades på"_cp);
const TLangText UnsupportedSessionServer(
    "Unsupported session server", "Niet-ondersteunde sessieserver", "Nicht unterstützter Sitzungsserver"_cp,
    "Serveur de sessions non pris en charge", "Servidor de sesiones no compatible",
    "Server delle sessioni non supportato", "Sessionsserveren understøttes ikke"_cp,
    "Sessionsservern stöds inte"_cp);
// Says that the host itself was not found, whereas the next row reports a host that was found but
// has no sessions. Keeping them apart tells the user whether to correct the address or to look for
// another host.
const TLangText HostNotFound(
    "The specified host was not found.", "De opgegeven host is niet gevonden.",
    "Der angegebene Host wurde nicht gefunden.", "L'hôte indiqué est introuvable."_cp,
    "No se encontró el host especificado."_cp, "L'host specificato non è stato trovato."_cp,
    "Den angivne vært blev ikke fundet."_cp, "Den angivna värden hittades inte."_cp);
// The product name is the same in each slot. Dutch, German, Danish and Swedish tie it to the word
// for sessions with a hyphen, so the name cannot be taken out and put back without regard to what
// follows it.
const TLangText NoSessionsOnHost(
    "No Ondrevik Helm sessions found on the specified host.",
    "Geen Ondrevik Helm-sessies gevonden op de opgegeven host.",
    "Keine Ondrevik Helm-Sitzungen auf dem angegebenen Host gefunden.",
    "Aucune session Ondrevik Helm trouvée sur l'hôte indiqué."_cp,
    "No se encontraron sesiones de Ondrevik Helm en el host especificado.",
    "Nessuna sessione Ondrevik Helm trovata sull'host specificato.",
    "Ingen Ondrevik Helm-sessioner fundet på den angivne vært."_cp,
    "Inga Ondrevik Helm-sessioner hittades på den angivna värden."_cp);
// About the user's own computer. RefusedSceneryNotOnServer is the opposite case, in which the
// server lacks the scenery, and the remedy differs accordingly.
const TLangText SceneryNotInstalled(
    "The scenery is not installed on your system.", "Het landschap is niet op uw systeem geïnstalleerd."_cp,
    "Die Landschaft ist auf Ihrem System nicht installiert.",
    "Le paysage n'est pas installé sur votre système."_cp, "El escenario no está instalado en su sistema."_cp,
    "Lo scenario non è installato nel sistema."_cp, "Landskabet er ikke installeret på dit system."_cp,
    "Landskapet är inte installerat på ditt system."_cp);
// Ends on the word "version" with no full stop, so the number is meant to come after it: with 3
// the line closes as "The server has version 3". The space between has to be added, as no slot
// ends with one.
const TLangText InvalidSceneryVersion(
    "Invalid scenery version. The server has version", "Ongeldige landschapsversie. De server heeft versie",
    "Ungültige Landschaftsversion. Der Server hat Version"_cp,
    "Version du paysage non valide. Le serveur a la version",
    "Versión del escenario no válida. El servidor tiene la versión"_cp,
    "Versione dello scenario non valida. Il server ha la versione",
    "Ugyldig landskabsversion. Serveren har version", "Ogiltig landskapsversion. Servern har version");
// French and Spanish have the same sentence here as in RefusedMaximumPlayers, while the other
// languages word the two slightly differently. A correction in one row should be checked against
// the other.
const TLangText MaximumPlayersReached(
    "The maximum number of players has been reached.", "Het maximale aantal spelers is bereikt.",
    "Die maximale Spieleranzahl wurde erreicht.", "Le nombre maximal de joueurs est atteint.",
    "Se ha alcanzado el número máximo de jugadores."_cp,
    "È stato raggiunto il numero massimo di giocatori."_cp, "Det maksimale antal spillere er nået."_cp,
    "Det högsta antalet spelare har uppnåtts."_cp);

// Join refusals and connection states.
const TLangText RefusedUserNameInUse(
    "A user with this username has already logged in.",
    "Er is al een gebruiker met deze gebruikersnaam aangemeld.",
    "Ein Benutzer mit diesem Benutzernamen ist bereits angemeldet.",
    "Un utilisateur portant ce nom est déjà connecté."_cp,
    "Ya ha iniciado sesión un usuario con este nombre."_cp,
    "Un utente con questo nome utente è già connesso."_cp,
    "En bruger med dette brugernavn er allerede logget på."_cp,
    "En användare med det här användarnamnet är redan inloggad."_cp);
const TLangText RefusedUserTerminated(
    "The user terminated the join-request.", "De gebruiker heeft het deelnameverzoek beëindigd."_cp,
    "Der Benutzer hat die Teilnahmeanfrage abgebrochen.",
    "L'utilisateur a mis fin à la demande de participation."_cp,
    "El usuario canceló la solicitud de unión."_cp, "L'utente ha annullato la richiesta di partecipazione.",
    "Brugeren afbrød anmodningen om deltagelse."_cp, "Användaren avbröt anslutningsbegäran."_cp);
const TLangText RefusedMaximumPlayers(
    "Maximum number of players is reached.", "Maximumaantal spelers is bereikt.",
    "Maximale Spieleranzahl ist erreicht.", "Le nombre maximal de joueurs est atteint.",
    "Se ha alcanzado el número máximo de jugadores."_cp,
    "Il numero massimo di giocatori è stato raggiunto."_cp, "Maksimalt antal spillere er nået."_cp,
    "Högsta antal spelare har uppnåtts."_cp);
// Here other players lack the boat that the user has chosen, so choosing another boat can help.
// RefusedSessionBoatMissing is the reverse: the session has a boat that the user lacks. The names
// are close, and a mix-up would blame the wrong side.
const TLangText RefusedBoatMissing(
    "Not all players have the boat you wish to use.",
    "Niet alle spelers hebben de boot die u wilt gebruiken.",
    "Nicht alle Spieler haben das Boot, das Sie verwenden möchten."_cp,
    "Tous les joueurs n'ont pas le bateau que vous souhaitez utiliser.",
    "No todos los jugadores tienen el barco que desea usar.",
    "Non tutti i giocatori hanno la barca che si desidera usare.",
    "Ikke alle spillere har den båd, du vil bruge."_cp, "Inte alla spelare har den båt du vill använda."_cp);
// The version counterpart of RefusedBoatMissing: the others have the boat, but not in the same
// version as the user. RefusedSessionBoatVersion describes the same mismatch from the user's side.
const TLangText RefusedBoatVersion(
    "Not all players have the correct version of your boat.",
    "Niet alle spelers hebben de juiste versie van uw boot.",
    "Nicht alle Spieler haben die richtige Version Ihres Boots.",
    "Tous les joueurs n'ont pas la bonne version de votre bateau.",
    "No todos los jugadores tienen la versión correcta de su barco."_cp,
    "Non tutti i giocatori hanno la versione corretta della barca.",
    "Ikke alle spillere har den korrekte version af din båd."_cp,
    "Inte alla spelare har rätt version av din båt."_cp);
// States just that the versions differ, without a number. InvalidSceneryVersion is the row whose
// wording leaves room for the version that the server has.
const TLangText RefusedSceneryVersion(
    "Scenery versions are different.", "Landschapsversies zijn verschillend.",
    "Die Landschaftsversionen sind unterschiedlich.", "Les versions du paysage sont différentes."_cp,
    "Las versiones del escenario son diferentes.", "Le versioni dello scenario sono diverse.",
    "Landskabsversionerne er forskellige.", "Landskapsversionerna är olika."_cp);
const TLangText RefusedSessionNotFound(
    "Session not found.", "Sessie niet gevonden.", "Sitzung nicht gefunden.", "Session introuvable.",
    "No se encontró la sesión."_cp, "Sessione non trovata.", "Sessionen blev ikke fundet.",
    "Sessionen hittades inte.");
const TLangText RefusedSceneryNotOnServer(
    "Specified scenery not available on server.", "Opgegeven landschap niet beschikbaar op server.",
    "Angegebene Landschaft auf dem Server nicht verfügbar."_cp,
    "Le paysage indiqué n'est pas disponible sur le serveur."_cp,
    "El escenario especificado no está disponible en el servidor."_cp,
    "Lo scenario specificato non è disponibile sul server."_cp,
    "Det angivne landskab er ikke tilgængeligt på serveren."_cp,
    "Det angivna landskapet finns inte på servern."_cp);
const TLangText RefusedInvalidPosition(
    "The selected position is invalid.", "De geselecteerde positie is ongeldig.",
    "Die gewählte Position ist ungültig."_cp, "La position sélectionnée n'est pas valide."_cp,
    "La posición seleccionada no es válida."_cp, "La posizione selezionata non è valida."_cp,
    "Den valgte position er ugyldig.", "Den valda positionen är ogiltig."_cp);
const TLangText RefusedSessionBoatMissing(
    "The session contains a boat that is not installed on your system.",
    "De sessie bevat een boot die niet op uw systeem is geïnstalleerd."_cp,
    "Die Sitzung enthält ein Boot, das auf Ihrem System nicht installiert ist."_cp,
    "La session contient un bateau qui n'est pas installé sur votre système."_cp,
    "La sesión contiene un barco que no está instalado en su sistema."_cp,
    "La sessione contiene una barca non installata nel sistema.",
    "Sessionen indeholder en båd, der ikke er installeret på dit system."_cp,
    "Sessionen innehåller en båt som inte är installerad på ditt system."_cp);
// The user has the boat, but in another version than the one in the session. This sets it apart
// from RefusedSessionBoatMissing, where the boat is not installed at all.
const TLangText RefusedSessionBoatVersion(
    "The session contains a boat with a different version than the boat installed on your system.",
    "De sessie bevat een boot met een andere versie dan de boot die op uw systeem is geïnstalleerd."_cp,
    "Die Sitzung enthält ein Boot mit einer anderen Version als das auf Ihrem System installierte Boot."_cp,
    "La session contient un bateau dont la version diffère de celle installée sur votre système."_cp,
    "La sesión contiene un barco con una versión distinta de la instalada en su sistema."_cp,
    "La sessione contiene una barca con una versione diversa da quella installata nel sistema.",
    "Sessionen indeholder en båd med en anden version end den båd, der er installeret på dit system."_cp,
    "Sessionen innehåller en båt med en annan version än båten som är installerad på ditt system."_cp);
const TLangText RefusedUnknownError(
    "Unknown error.", "Onbekende fout.", "Unbekannter Fehler.", "Erreur inconnue.", "Error desconocido.",
    "Errore sconosciuto.", "Ukendt fejl.", "Okänt fel."_cp);
// The server has gone silent; ClientNotResponding is the same message about the other end of the
// connection. Both are about missing answers, unlike the two rows on removal and termination,
// where the server has acted.
const TLangText ServerNotResponding(
    "The server does not respond.", "De server reageert niet.", "Der Server antwortet nicht.",
    "Le serveur ne répond pas."_cp, "El servidor no responde.", "Il server non risponde.",
    "Serveren svarer ikke.", "Servern svarar inte.");
const TLangText UnknownErrorOccured(
    "An unknown error has occured.", "Er is een onbekende fout opgetreden.",
    "Ein unbekannter Fehler ist aufgetreten.", "Une erreur inconnue s'est produite.",
    "Se ha producido un error desconocido.", "Si è verificato un errore sconosciuto."_cp,
    "Der er opstået en ukendt fejl."_cp, "Ett okänt fel har inträffat."_cp);
const TLangText ClientNotResponding(
    "Client not responding.", "Client reageert niet.", "Client antwortet nicht.",
    "Le client ne répond pas."_cp, "El cliente no responde.", "Il client non risponde.",
    "Klienten svarer ikke.", "Klienten svarar inte.");
// Just this user is out and the session may go on without them. In SessionTerminatedByServer the
// session itself has ended, so the two must not be swapped.
const TLangText RemovedByServer(
    "The server has removed you from the session.", "De server heeft u uit de sessie verwijderd.",
    "Der Server hat Sie aus der Sitzung entfernt.", "Le serveur vous a retiré de la session."_cp,
    "El servidor le ha expulsado de la sesión."_cp, "Il server vi ha rimosso dalla sessione.",
    "Serveren har fjernet dig fra sessionen.", "Servern har tagit bort dig från sessionen."_cp);
const TLangText SessionTerminatedByServer(
    "The session was terminated by the server.", "De sessie is door de server beëindigd."_cp,
    "Die Sitzung wurde vom Server beendet.", "La session a été arrêtée par le serveur."_cp,
    "El servidor ha finalizado la sesión."_cp, "La sessione è stata terminata dal server."_cp,
    "Sessionen blev afsluttet af serveren.", "Sessionen avslutades av servern.");

// Chat and match racing.
const TLangText ChatLoggedIn(
    "%s has logged in", "%s is aangemeld", "%s hat sich angemeldet", "%s s'est connecté"_cp,
    "%s ha iniciado sesión"_cp, "%s si è connesso"_cp, "%s er logget på"_cp, "%s har loggat in");
// Two %s, filled in the order in which they stand: first who logged in, then what they logged in
// with. All eight sentences keep that order, and they must, since plain %s placeholders are
// matched by position. A translation that needs the second one first would show the two values
// exchanged. Use ChatLoggedIn when there is just a name, as it has one %s.
const TLangText ChatLoggedInWith(
    "%s has logged in with a %s", "%s is aangemeld met een %s", "%s hat sich mit einem %s angemeldet",
    "%s s'est connecté avec un %s"_cp, "%s ha iniciado sesión con un %s"_cp, "%s si è connesso con un %s"_cp,
    "%s er logget på med en %s"_cp, "%s har loggat in med en %s");
const TLangText ChatLoggedOut(
    "%s has logged out", "%s is afgemeld", "%s hat sich abgemeldet", "%s s'est déconnecté"_cp,
    "%s ha cerrado sesión"_cp, "%s si è disconnesso"_cp, "%s er logget af", "%s har loggat ut");
const TLangText ChatServer("Server", "Server", "Server", "Serveur", "Servidor", "Server", "Server", "Server");
const TLangText MatchResults(
    "Match results", "Uitslag Wedstijd", "Ergebnis Rennen", "Résultats de la compétition"_cp, "",
    "Risultato della partita", "", "");
const TLangText MatchParticipant(
    "Participant", "Deelnemer", "Teilnehmer", "Participant", "participante", "Partecipante", "", "");
const TLangText MatchTime("Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid");
// DNF is the usual racing abbreviation for "did not finish". Italian adds the meaning in brackets
// and so is much longer than the others, which matters where the text goes into a narrow column.
const TLangText MatchDNF("DNF", "DNF", "DNF", "DNF", "", "DNF (non terminato)", "", "");

// Further labels, most of them repeating the configuration and in-view window rows.
const TLangText Air("Air", "Lucht", "Luft", "Air", "Aire", "Aria", "Luft", "Luft");
const TLangText AirPressure(
    "Air pressure", "Luchtdruk", "Luftdruck", "Pression atmosphérique"_cp, "Presión atmosférica"_cp,
    "Pressione atmosferica", "Lufttryk", "Lufttryck");
const TLangText AirTemperature(
    "Air Temperature", "Luchttemperatuur", "Lufttemperatur", "Température de l'air"_cp,
    "Temperatura del aire", "Temperatura dell'aria", "Lufttemperatur", "Lufttemperatur");
const TLangText WaterTemperature(
    "Water Temperature", "Watertemperatuur", "Wassertemperatur", "Température de l'eau"_cp,
    "Temperatura del agua", "Temperatura dell'acqua", "Vandtemperatur", "Vattentemperatur");
// Dutch, German, Danish and Swedish have the same word here as in the Height row. French, Spanish
// and Italian separate altitude from height, so the two rows cannot be merged without a loss in
// those languages.
const TLangText Altitude(
    "Altitude", "Hoogte", "Höhe"_cp, "Altitude", "Altitud", "Altitudine", "Højde"_cp, "Höjd"_cp);
const TLangText Angle("Angle", "Hoek", "Winkel", "Angle", "Ángulo"_cp, "Angolo", "Vinkel", "Vinkel");
const TLangText Atmosphere(
    "Atmosphere", "Atmosfeer", "Atmosphäre"_cp, "Atmosphère"_cp, "Atmósfera"_cp, "Atmosfera", "Atmosfære"_cp,
    "Atmosfär"_cp);
const TLangText Automatic(
    "Automatic", "Automatisch", "Automatisch", "Automatique", "Automático"_cp, "Automatico", "Automatisk",
    "Automatisk");
// The English slot has the _cp suffix too, because the degree sign is outside ASCII; apart from
// here that happens just in UnitFahrenheit. As in the other unit rows, the symbol comes first and
// stays the same in every language, and just the name in brackets is translated.
const TLangText UnitCelsius(
    "°C (degrees Celsius)"_cp, "°C (graden Celsius)"_cp, "°C (Grad Celsius)"_cp, "°C (degrés Celsius)"_cp,
    "°C (grados Celsius)"_cp, "°C (gradi Celsius)"_cp, "°C (grader celsius)"_cp, "°C (grader Celsius)"_cp);
const TLangText CameraOptions(
    "Camera Options", "Camera-opties", "Kameraoptionen", "Options de caméra"_cp, "Opciones de cámara"_cp,
    "Opzioni telecamera", "Kameraindstillinger", "Kameraalternativ");
// "Sky" in the Danish slot is the Danish word for cloud. The row named Sky has Himmel for Danish,
// so neither is a slip, and a search for the text "Sky" finds both rows with different meanings.
const TLangText Cloud("Cloud", "Wolk", "Wolke", "Nuage", "Nube", "Nuvola", "Sky", "Moln");
// Swedish Moln is both singular and plural, so this row equals Cloud in that language. The other
// seven have separate forms.
const TLangText Clouds("Clouds", "Wolken", "Wolken", "Nuages", "Nubes", "Nuvole", "Skyer", "Moln");
const TLangText CloudType(
    "Cloud Type", "Wolktype", "Wolkentyp", "Type de nuage", "Tipo de nube", "Tipo di nuvola", "Skytype",
    "Molntyp");
// A flow of water, not "present" or "at this moment": Dutch Stroming, German Strömung, French
// Courant. The English word alone would easily lead a translator the wrong way.
const TLangText Current(
    "Current", "Stroming", "Strömung"_cp, "Courant", "Corriente", "Corrente", "Strøm"_cp, "Ström"_cp);
// && shows as one ampersand where Windows treats & as the mark of an access key, so "Date && Time"
// appears as "Date & Time". With a single & the sign would vanish from the label. Drawn by code
// that gives & no special meaning, the text would show both.
const TLangText DateAndTime(
    "Date && Time", "Datum && tijd", "Datum && Uhrzeit", "Date && heure", "Fecha && hora", "Data && ora",
    "Dato && tid", "Datum && tid");
const TLangText Depth(
    "Depth", "Diepte", "Tiefe", "Profondeur", "Profundidad", "Profondità"_cp, "Dybde", "Djup");
const TLangText Development(
    "Development", "Ontwikkeling", "Entwicklung", "Développement"_cp, "Desarrollo", "Sviluppo", "Udvikling",
    "Utveckling");
const TLangText Direction(
    "Direction", "Richting", "Richtung", "Direction", "Dirección"_cp, "Direzione", "Retning", "Riktning");
const TLangText Distance(
    "Distance", "Afstand", "Entfernung", "Distance", "Distancia", "Distanza", "Afstand", "Avstånd"_cp);
// Same eight texts as the Distance row. Its own address still makes it a separate entry, so a
// wording for the camera can be changed here without touching the other uses of Distance.
const TLangText CameraDistance(
    "Distance", "Afstand", "Entfernung", "Distance", "Distancia", "Distanza", "Afstand", "Avstånd"_cp);
const TLangText Enabled(
    "Enabled", "Ingeschakeld", "Aktiviert", "Activé"_cp, "Activado", "Attivato", "Aktiveret", "Aktiverad");
const TLangText EnvironmentSettings(
    "Environment settings", "Omgevingsinstellingen", "Umgebungseinstellungen",
    "Paramètres de l'environnement"_cp, "Configuración del entorno"_cp, "Impostazioni ambiente",
    "Miljøindstillinger"_cp, "Miljöinställningar"_cp);
const TLangText UnitFahrenheit(
    "°F (degrees Fahrenheit)"_cp, "°F (graden Fahrenheit)"_cp, "°F (Grad Fahrenheit)"_cp,
    "°F (degrés Fahrenheit)"_cp, "°F (grados Fahrenheit)"_cp, "°F (gradi Fahrenheit)"_cp,
    "°F (grader fahrenheit)"_cp, "°F (grader Fahrenheit)"_cp);
// Quick, in contrast to the next row. Danish Hurtig and Swedish Snabb stand here, while the word
// spelled "Fast" in those languages belongs to Fixed.
const TLangText Fast("Fast", "Snel", "Schnell", "Rapide", "Rápido"_cp, "Veloce", "Hurtig", "Snabb");
// Danish and Swedish "Fast" is the right word for fixed, despite its spelling. Spanish Fija and
// Italian Fissa are feminine and agree with nouns such as cámara and telecamera; beside a
// masculine noun they would need another ending.
const TLangText Fixed("Fixed", "Vast", "Fest", "Fixe", "Fija", "Fissa", "Fast", "Fast");
const TLangText UnitFeet(
    "ft (feet)", "ft (voet)", "ft (Fuß)"_cp, "ft (pieds)", "ft (pies)", "ft (piedi)", "ft (fod)", "ft (fot)");
const TLangText UnitUSGallons(
    "gal (US gallons)", "gal (Amerikaanse gallons)", "gal (US-Gallonen)", "gal (gallons US)",
    "gal (galones EE. UU.)", "gal (galloni USA)", "gal (amerikanske gallon)", "gal (amerikanska gallon)");
const TLangText Height("Height", "Hoogte", "Höhe"_cp, "Hauteur", "Altura", "Altezza", "Højde"_cp, "Höjd"_cp);
const TLangText HighestQuality(
    "Highest quality", "Hoogste kwaliteit", "Höchste Qualität"_cp, "Qualité maximale"_cp, "Máxima calidad"_cp,
    "Massima qualità"_cp, "Højeste kvalitet"_cp, "Högsta kvalitet"_cp);
const TLangText Horizontal(
    "Horizontal", "Horizontaal", "Horizontal", "Horizontal", "Horizontal", "Orizzontale", "Vandret",
    "Horisontell");
const TLangText InvalidFilename(
    "Invalid filename.", "Ongeldige bestandsnaam.", "Ungültiger Dateiname."_cp, "Nom de fichier non valide.",
    "Nombre de archivo no válido."_cp, "Nome di file non valido.", "Ugyldigt filnavn.", "Ogiltigt filnamn.");
const TLangText UnitKilograms(
    "kg (kilograms)", "kg (kilogram)", "kg (Kilogramm)", "kg (kilogrammes)", "kg (kilogramos)",
    "kg (chilogrammi)", "kg (kilogram)", "kg (kilogram)");
const TLangText UnitKilometers(
    "km (kilometers)", "km (kilometer)", "km (Kilometer)", "km (kilomètres)"_cp, "km (kilómetros)"_cp,
    "km (chilometri)", "km (kilometer)", "km (kilometer)");
const TLangText UnitKilometersPerHour(
    "km/h (kilometers per hour)", "km/h (kilometer per uur)", "km/h (Kilometer pro Stunde)",
    "km/h (kilomètres par heure)"_cp, "km/h (kilómetros por hora)"_cp, "km/h (chilometri orari)",
    "km/h (kilometer i timen)", "km/h (kilometer i timmen)");
// One knot is one nautical mile per hour, or 1.852 km/h. It therefore goes with nautical miles,
// while mph goes with the statute miles of UnitStatuteMiles.
const TLangText UnitKnots(
    "kn (knots)", "kn (knopen)", "kn (Knoten)", "kn (nœuds)"_cp, "kn (nudos)", "kn (nodi)", "kn (knob)",
    "kn (knop)");
const TLangText UnitLitres(
    "l (litres)", "l (liter)", "l (Liter)", "l (litres)", "l (litros)", "l (litri)", "l (liter)",
    "l (liter)");
const TLangText Layer("Layer", "Laag", "Schicht", "Couche", "Capa", "Strato", "Lag", "Lager");
// The pound of about 0.454 kg, as the symbol lb says. In German and Dutch, everyday speech also
// uses Pfund and pond for half a kilogram, so the symbol is what makes the label exact.
const TLangText UnitPounds(
    "lb (pounds)", "lb (pond)", "lb (Pfund)", "lb (livres)", "lb (libras)", "lb (libbre)", "lb (pund)",
    "lb (pund)");
const TLangText Length(
    "Length", "Lengte", "Länge"_cp, "Longueur", "Longitud", "Lunghezza", "Længde"_cp, "Längd"_cp);
const TLangText LoadSituation(
    "Load Situation", "Situatie laden", "Situation laden", "Charger la situation", "Cargar situación"_cp,
    "Carica situazione", "Indlæs situation"_cp, "Läs in situation"_cp);
const TLangText UnitMeters(
    "m (meters)", "m (meter)", "m (Meter)", "m (mètres)"_cp, "m (metros)", "m (metri)", "m (meter)",
    "m (meter)");
const TLangText Mass("Mass", "Massa", "Masse", "Masse", "Masa", "Massa", "Masse", "Massa");
const TLangText UnitsMetric(
    "Metric", "Metrisch", "Metrisch", "Métrique"_cp, "Métrico"_cp, "Metrico", "Metrisk", "Metriskt");
// The land mile of about 1.609 km. Swedish has to say "engelska mil" because mil by itself means
// ten kilometres there; shortening that slot would change the distance by a factor of about six.
const TLangText UnitStatuteMiles(
    "mi (statute miles)", "mi (Engelse mijlen)", "mi (Meilen)", "mi (miles terrestres)",
    "mi (millas terrestres)", "mi (miglia terrestri)", "mi (engelske mil)", "mi (engelska mil)");
const TLangText UnitMilesPerHour(
    "mph (miles per hour)", "mph (mijl per uur)", "mph (Meilen pro Stunde)", "mph (miles par heure)",
    "mph (millas por hora)", "mph (miglia orarie)", "mph (mil i timen)", "mph (mil i timmen)");
const TLangText UnitMetersPerSecond(
    "m/s (meters per second)", "m/s (meter per seconde)", "m/s (Meter pro Sekunde)",
    "m/s (mètres par seconde)"_cp, "m/s (metros por segundo)", "m/s (metri al secondo)",
    "m/s (meter pr. sekund)", "m/s (meter per sekund)");
// Rows beginning with Units name a whole system of units, those beginning with Unit a single one.
// The names differ by one letter in places, and both kinds have the same type, so the compiler
// will not notice the wrong one.
const TLangText UnitsNautical(
    "Nautical", "Nautisch", "Nautisch", "Nautique", "Náutico"_cp, "Nautico", "Nautisk", "Nautiskt");
const TLangText UnitsNauticalUS(
    "Nautical US", "Nautisch VS", "Nautisch US", "Nautique US", "Náutico EE. UU."_cp, "Nautico USA",
    "Nautisk US", "Nautiskt US");
// A nautical mile is 1852 metres. The symbol nm is the one commonly used at sea; in physics the
// same letters mean nanometre, which the name in brackets rules out.
const TLangText UnitNauticalMiles(
    "nm (nautical miles)", "nm (zeemijlen)", "nm (Seemeilen)", "nm (milles marins)",
    "nm (millas náuticas)"_cp, "nm (miglia nautiche)", "nm (sømil)"_cp, "nm (sjömil)"_cp);
// The form is fixed per language and cannot agree with a noun: German has Keine, French the
// masculine Aucun. It suits a choice standing by itself, while StartNoBoat and StartNoScenery
// cover the cases with a noun.
const TLangText None("None", "Geen", "Keine", "Aucun", "Ninguno", "Nessuno", "Ingen", "Ingen");
const TLangText ObjectDetail(
    "Object detail", "Objectdetail", "Objektdetails", "Détail des objets"_cp, "Detalle de objetos",
    "Dettaglio oggetti", "Objektdetaljer", "Objektdetaljer");
const TLangText Performance(
    "Performance", "Prestaties", "Leistung", "Performances", "Rendimiento", "Prestazioni", "Ydeevne",
    "Prestanda");
const TLangText Period(
    "Period", "Periode", "Periode", "Période"_cp, "Período"_cp, "Periodo", "Periode", "Period");
const TLangText Pressure("Pressure", "Druk", "Druck", "Pression", "Presión"_cp, "Pressione", "Tryk", "Tryck");
const TLangText Rotation(
    "Rotation", "Rotatie", "Drehung", "Rotation", "Rotación"_cp, "Rotazione", "Rotation", "Rotation");
const TLangText SaveSituation(
    "Save Situation", "Situatie opslaan", "Situation speichern", "Enregistrer la situation",
    "Guardar situación"_cp, "Salva situazione", "Gem situation", "Spara situation");
const TLangText SceneryResolution(
    "Scenery resolution", "Resolutie landschap", "Auflösung der Landschaft"_cp, "Résolution du paysage"_cp,
    "Resolución del escenario"_cp, "Risoluzione scenario", "Opløsning af landskab"_cp,
    "Upplösning för landskap"_cp);
const TLangText SimulationDate(
    "Simulation date", "Simulatiedatum", "Simulationsdatum", "Date de simulation", "Fecha de simulación"_cp,
    "Data di simulazione", "Simuleringsdato", "Simuleringsdatum");
// The time of day in the simulation, not how long it has been running: French Heure, Spanish Hora
// and Italian Ora allow just that reading. SystemTime uses the same words for the clock of the
// computer.
const TLangText SimulationTime(
    "Simulation time", "Simulatietijd", "Simulationszeit", "Heure de simulation", "Hora de simulación"_cp,
    "Ora di simulazione", "Simuleringstid", "Simuleringstid");
const TLangText Situation(
    "Situation", "Situatie", "Situation", "Situation", "Situación"_cp, "Situazione", "Situation",
    "Situation");
// A question about overwriting, so a yes loses the existing situation. Most languages refer back
// to it with a pronoun that agrees with the gender of their word for situation, which ties the
// second sentence to the first.
const TLangText SituationExistsQuery(
    "This situation already exists. Do you want to replace it?",
    "Deze situatie bestaat al. Wilt u deze vervangen?",
    "Diese Situation existiert bereits. Möchten Sie sie ersetzen?"_cp,
    "Cette situation existe déjà. Voulez-vous la remplacer ?"_cp,
    "Esta situación ya existe. ¿Desea reemplazarla?"_cp, "Questa situazione esiste già. Sostituirla?"_cp,
    "Denne situation findes allerede. Vil du erstatte den?",
    "Den här situationen finns redan. Vill du ersätta den?"_cp);
// Gives the formula in the label: height divided by length. A wave 2 m high and 40 m long has a
// slope of 2 / 40 = 0.05. The order of the two words must stay the same in translation, as the
// reverse would stand for 20.
const TLangText SlopeHeightLength(
    "Slope (height/length)", "Steilheid (hoogte/lengte)", "Steilheit (Höhe/Länge)"_cp,
    "Cambrure (hauteur/longueur)", "Pendiente (altura/longitud)", "Ripidità (altezza/lunghezza)"_cp,
    "Stejlhed (højde/længde)"_cp, "Branthet (höjd/längd)"_cp);
const TLangText Speed(
    "Speed", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità"_cp, "Hastighed", "Hastighet");
const TLangText SprayResolution(
    "Spray resolution", "Resolutie opspattend water", "Auflösung der Gischt"_cp, "Résolution des embruns"_cp,
    "Resolución de la espuma"_cp, "Risoluzione spruzzi", "Opløsning af skumsprøjt"_cp,
    "Upplösning för stänk"_cp);
const TLangText SystemTime(
    "System time", "Systeemtijd", "Systemzeit", "Heure système"_cp, "Hora del sistema", "Ora di sistema",
    "Systemtid", "Systemtid");
const TLangText Temperature(
    "Temperature", "Temperatuur", "Temperatur", "Température"_cp, "Temperatura", "Temperatura", "Temperatur",
    "Temperatur");
const TLangText TextureMipmapFilter(
    "Texture mipmap filter", "Mipmapfilter textuur", "Mipmap-Filter für Texturen"_cp,
    "Filtre mipmap des textures", "Filtro mipmap de texturas", "Filtro mipmap texture",
    "Mipmap-filter til teksturer", "Mipmap-filter för texturer"_cp);
const TLangText Units(
    "Units", "Eenheden", "Einheiten", "Unités"_cp, "Unidades", "Unità"_cp, "Enheder", "Enheter");
const TLangText UnitsUS("US", "VS", "US", "US", "EE. UU.", "USA", "US", "US");
const TLangText UserDefined(
    "User-defined", "Gebruikergedefinieerd", "Benutzerdefiniert", "Défini par l'utilisateur"_cp,
    "Definido por el usuario", "Definito dall'utente", "Brugerdefineret", "Användardefinierad"_cp);
// The colon is part of the text, so code that shows the label must not add another. French has a
// space before it, as its spelling asks, which is one more reason to keep the colon inside each
// translation.
const TLangText Variation(
    "Variation:", "Variatie:", "Schwankung:", "Variation :", "Variación:"_cp, "Variazione:", "Variation:",
    "Variation:");
// Differs from the Speed row in English alone; the other seven languages have one word for both.
// Showing both labels side by side would thus give two equal captions in those languages.
const TLangText Velocity(
    "Velocity", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità"_cp, "Hastighed",
    "Hastighet");
const TLangText Vertical(
    "Vertical", "Verticaal", "Vertikal", "Vertical", "Vertical", "Verticale", "Lodret", "Vertikal");
const TLangText Visibility(
    "Visibility", "Zicht", "Sicht", "Visibilité"_cp, "Visibilidad", "Visibilità"_cp, "Sigtbarhed", "Sikt");
const TLangText VisualWind(
    "Visual wind", "Zichtbare wind", "Sichtbarer Wind", "Vent visible", "Viento visible", "Vento visibile",
    "Synlig vind", "Synlig vind");
// An amount of space and not loudness: Danish Volumen is used for the former, and the gallons and
// litres rows are units for it. Sound has its own rows.
const TLangText Volume("Volume", "Volume", "Volumen", "Volume", "Volumen", "Volume", "Volumen", "Volym");
// %s takes the name of what is to be deleted, and it must occur once in each slot. Its place
// differs: Dutch, German and Swedish verbs surround it or follow it, so the sentence cannot be
// split into a part before the name that fits every language.
const TLangText DeleteQuery(
    "Do you want to delete %s?", "Wilt u %s verwijderen?", "Möchten Sie %s löschen?"_cp,
    "Voulez-vous supprimer %s ?", "¿Desea eliminar %s?"_cp, "Eliminare %s?", "Vil du slette %s?",
    "Vill du ta bort %s?");
const TLangText Water("Water", "Water", "Wasser", "Eau", "Agua", "Acqua", "Vand", "Vatten");
const TLangText WaterResolution(
    "Water resolution", "Resolutie water", "Auflösung des Wassers"_cp, "Résolution de l'eau"_cp,
    "Resolución del agua"_cp, "Risoluzione acqua", "Opløsning af vand"_cp, "Upplösning för vatten"_cp);
const TLangText Wave("Wave", "Golf", "Welle", "Vague", "Ola", "Onda", "Bølge"_cp, "Våg"_cp);
const TLangText Breaking(
    "Breaking", "Brekend", "Brechend", "Déferlement"_cp, "Rompiente", "Frangente", "Brydende", "Brytande");
const TLangText PreviewWaves(
    "Preview waves", "Voorbeeld golven", "Wellenvorschau", "Aperçu des vagues"_cp, "Vista previa de olas",
    "Anteprima onde", "Vis bølger"_cp, "Förhandsgranska vågor"_cp);
const TLangText Waves("Waves", "Golven", "Wellen", "Vagues", "Olas", "Onde", "Bølger"_cp, "Vågor"_cp);
// A ratio of sizes, as German Maßstab shows, and not a device for weighing.
const TLangText Scale("Scale", "Schaal", "Maßstab"_cp, "Échelle"_cp, "Escala", "Scala", "Skala", "Skala");
const TLangText Wind("Wind", "Wind", "Wind", "Vent", "Viento", "Vento", "Vind", "Vind");
const TLangText Year("Year", "Jaar", "Jahr", "Année"_cp, "Año"_cp, "Anno", "År"_cp, "År"_cp);
const TLangText Zoom("Zoom", "Zoom", "Zoom", "Zoom", "Zoom", "Zoom", "Zoom", "Zoom");
// Dutch has Lucht both here and in the Air row, and in German and Danish the word Himmel also
// covers heaven. The text alone does not tell which row it came from.
const TLangText Sky("Sky", "Lucht", "Himmel", "Ciel", "Cielo", "Cielo", "Himmel", "Himmel");
const TLangText General(
    "General", "Algemeen", "Allgemein", "Général"_cp, "General", "Generale", "Generelt", "Allmänt"_cp);
// Day and Month end in a colon, but the Year row does not, so a date form built from the three has
// to allow for that difference. French again sets a space before the colon.
const TLangText Day("Day:", "Dag:", "Tag:", "Jour :", "Día:"_cp, "Giorno:", "Dag:", "Dag:");
const TLangText Month("Month:", "Maand:", "Monat:", "Mois :", "Mes:", "Mese:", "Måned:"_cp, "Månad:"_cp);
// Danish Timer means hours and is not the English word for a clock that counts down. Hours,
// minutes and seconds have no colon, in contrast to Day and Month.
const TLangText Hours("Hours", "Uren", "Stunden", "Heures", "Horas", "Ore", "Timer", "Timmar");
const TLangText Minutes(
    "Minutes", "Minuten", "Minuten", "Minutes", "Minutos", "Minuti", "Minutter", "Minuter");
const TLangText Seconds(
    "Seconds", "Seconden", "Sekunden", "Secondes", "Segundos", "Secondi", "Sekunder", "Sekunder");
const TLangText NMEA("NMEA", "NMEA", "NMEA", "NMEA", "", "NMEA", "", "");
// Sentence is the usual term for one message line in the NMEA protocol used by marine electronics.
// The translations take over the word for a sentence in language, so a more general word for
// message would lose the link to the term.
const TLangText NMEASentences(
    "NMEA Sentences", "NMEA-zinnen", "NMEA-Sätze"_cp, "Phrases NMEA", "Sentencias NMEA", "Frasi NMEA",
    "NMEA-sætninger"_cp, "NMEA-meningar");
const TLangText Baudrate(
    "Baudrate:", "Baudrate:", "Baudrate:", "Débit en bauds :"_cp, "Velocidad en baudios:",
    "Velocità in baud:"_cp, "Baudrate:", "Baudhastighet:");
// A connection for data, as German Anschluss shows, and not the left-hand side of a ship, which
// the bowscrew texts call port. The colon is included, as in the Baudrate row, so it must not be
// added again.
const TLangText Port("Port:", "Poort:", "Anschluss:", "Port :", "Puerto:", "Porta:", "Port:", "Port:");
const TLangText Sending("Sending", "Verzenden", "Senden", "Envoi", "Enviando", "Invio", "Sender", "Skickar");
const TLangText Visit(
    "Visit", "Bezoeken", "Besuchen", "Visiter", "Visitar", "Visita", "Besøg"_cp, "Besök"_cp);

// Gives access to the texts as a whole, for example to go through them and look for gaps. It hands
// out addresses and not copies, so each entry is the very object that other code uses by name. The
// list is kept by hand in the order of the definitions: a new row has to be added here too, since
// nothing reports one that is left out and it would merely be missing from the result. A row that
// is removed or renamed does stop the compiler.
std::span<const TLangText* const> Rows() {
  // The array must be static, because the returned span just points at it; as an ordinary local it
  // would be gone when the function returns. Its elements are addresses of namespace-level
  // objects, which are known without running any code, so the list does not depend on the order in
  // which the texts are set up. Reading a text through it while other global objects are still
  // being constructed is a different matter, as that text may not be ready yet.
  static const TLangText* const rows[] = {
      &MenuSimulation, &MenuPause, &MenuRealTime, &MenuSlowMotion, &MenuFastMotion, &MenuSimulationRate,
      &MenuReset, &MenuStop, &MenuLoadSituation, &MenuSaveSituation, &MenuBoat, &MenuBoatSelect,
      &MenuBoatSettings, &MenuScenery, &MenuEnvironment, &MenuEnvironmentSettings, &MenuView, &MenuFullScreen,
      &MenuStatusbar, &MenuSteeringWheel, &MenuShowWind, &MenuVectorDiagram, &MenuCameras, &MenuCamera,
      &MenuAutomaticCameras, &MenuCameraFree, &MenuCameraFollowBoat, &MenuCameraFollowBoatFixed,
      &MenuCameraFromHelmsman, &MenuCameraFromHelmsmanFixed, &MenuCameraLookAtBoat, &MenuInstruments,
      &MenuAutopilot, &MenuChart, &MenuClock, &MenuCompass, &MenuEchosounder, &MenuEngineControl, &MenuGPS,
      &MenuLog, &MenuMeteo, &MenuWaterBallast, &MenuChat, &MenuStartMatch, &MenuStopMatch, &MenuOptions,
      &MenuPerformance, &MenuUnits, &MenuSound, &MenuBoatSounds, &MenuEnvironmentSounds,
      &MenuInstrumentSounds, &MenuWaterSounds, &MenuWildlifeSounds, &MenuWindSounds, &HelpAction, &HelpKeys,
      &HelpTitle, &KeyAutomaticCameraSelection, &KeyLookAtNextBoat, &KeyChatMode, &KeyClutch, &KeyEngineOnOff,
      &KeyToggleFullScreen, &KeyHoistEngine, &KeyHorn, &KeyLights, &KeyMatchStartStop, &KeyMooringMode,
      &KeyMoveJetBucketAsymmetric, &KeyMoveJetBucketSymmetric, &KeyMoveThrottleAsymmetric,
      &KeyMoveThrottleSymmetric, &KeyMoveSLCJetSymmetric, &KeyMoveCamera, &KeyNumeric2468,
      &KeyNumericPlusMinus, &KeyPause, &KeyResetSimulation, &KeyRotateCamera, &KeyRudder,
      &KeySelectJetBucketAsymmetric, &KeySelectThrottleAsymmetric, &KeySelectCamera,
      &KeySelectJetBucketSymmetric, &KeySelectThrottleSymmetric, &KeySelectEngineTrim, &KeySelectScrewPitch,
      &KeyShowWind, &KeySoundOnOff, &KeyStartEngine, &KeyShowHideStatusbar, &KeyShowHideSteeringWheel,
      &KeyTrimEngine, &KeyUseBowscrew, &KeyUseBowscrewToPort, &KeyUseBowscrewToStarboard, &KeyZoomCamera,
      &KeyLiftEngine, &KeyLiftRudder, &KeyChangeMinimumRPM, &StatusInitializing, &StatusLoadingBoat,
      &StatusLoadingScenery, &StatusLoadingSituation, &StatusUpdatingEnvironment, &StatusPausing,
      &StatusPressPToResume, &StatusSlowMotion, &StatusFastMotion, &StatusFixedPosition,
      &StatusMooringSpeedExceeded, &StatusCamera, &ConfirmStopSimulation, &ConfirmLeaveSession, &Boat,
      &BoatSettings, &SelectBoat, &Crew, &CrewMember, &Options, &Load, &BoatDate, &Style, &Version, &Default,
      &BoatDefaults, &BoatMass, &Position, &Activity, &Range, &Left, &Right, &ScrewDirection, &MaxMoorSpeed,
      &Heading, &ChooseStartSituation, &SelectDemo, &StartLastSituation, &StartNoBoat, &StartNoScenery,
      &Scenery, &SelectScenery, &LauncherStart, &LauncherDemo, &LauncherMultiplayer, &LauncherConfiguration,
      &LauncherHelp, &LauncherBack, &LauncherJoinSession, &LauncherStartSession, &LauncherServerMissing,
      &UpdateSearching, &UpdateClickToCheck, &UpdateLatestVersion, &UpdateClickToDownload,
      &UpdateDownloadedQuery, &UpdateLater, &ConfigGraphicsAdapter, &ConfigDisplayMode, &ConfigWindowed,
      &ConfigJoystick, &ConfigNoJoystick, &ConfigReverseXAxis, &ConfigControl, &ConfigDisplay, &ConfigLanguage,
      &FindSession, &FindingSession, &Stop, &Join, &JoinSession,
      &SessionName, &Players, &HostIPAddress, &HostPort, &UseSessionServer, &SessionServerAddress,
      &ConnectionType, &ConnectionLAN, &ConnectionSlowInternet, &ConnectionFastInternet, &SessionFound,
      &NoSessionsFoundOn, &SessionsFoundOn, &Of, &NoSessionServerFoundOn, &UnsupportedSessionServer,
      &HostNotFound, &NoSessionsOnHost, &SceneryNotInstalled, &InvalidSceneryVersion, &MaximumPlayersReached,
      &RefusedUserNameInUse, &RefusedUserTerminated, &RefusedMaximumPlayers, &RefusedBoatMissing,
      &RefusedBoatVersion, &RefusedSceneryVersion, &RefusedSessionNotFound, &RefusedSceneryNotOnServer,
      &RefusedInvalidPosition, &RefusedSessionBoatMissing, &RefusedSessionBoatVersion, &RefusedUnknownError,
      &ServerNotResponding, &UnknownErrorOccured, &ClientNotResponding, &RemovedByServer,
      &SessionTerminatedByServer, &ChatLoggedIn, &ChatLoggedInWith, &ChatLoggedOut, &ChatServer,
      &MatchResults, &MatchParticipant, &MatchTime, &MatchDNF, &Air, &AirPressure, &AirTemperature,
      &WaterTemperature, &Altitude, &Angle, &Atmosphere, &Automatic, &UnitCelsius, &CameraOptions, &Cloud,
      &Clouds, &CloudType, &Current, &DateAndTime, &Depth, &Development, &Direction, &Distance,
      &CameraDistance, &Enabled, &EnvironmentSettings, &UnitFahrenheit, &Fast, &Fixed, &UnitFeet,
      &UnitUSGallons, &Height, &HighestQuality, &Horizontal, &InvalidFilename, &UnitKilograms,
      &UnitKilometers, &UnitKilometersPerHour, &UnitKnots, &UnitLitres, &Layer, &UnitPounds, &Length,
      &LoadSituation, &UnitMeters, &Mass, &UnitsMetric, &UnitStatuteMiles, &UnitMilesPerHour,
      &UnitMetersPerSecond, &UnitsNautical, &UnitsNauticalUS, &UnitNauticalMiles, &None, &ObjectDetail,
      &Performance, &Period, &Pressure, &Rotation, &SaveSituation, &SceneryResolution, &SimulationDate,
      &SimulationTime, &Situation, &SituationExistsQuery, &SlopeHeightLength, &Speed, &SprayResolution,
      &SystemTime, &Temperature, &TextureMipmapFilter, &Units, &UnitsUS, &UserDefined, &Variation, &Velocity,
      &Vertical, &Visibility, &VisualWind, &Volume, &DeleteQuery, &Water, &WaterResolution, &Wave, &Breaking,
      &PreviewWaves, &Waves, &Scale, &Wind, &Year, &Zoom, &Sky, &General, &Day, &Month, &Hours, &Minutes,
      &Seconds, &NMEA, &NMEASentences, &Baudrate, &Port, &Sending, &Visit,
  };
  // The array turns into a span here, which takes its length from the array type. Adding or
  // removing an entry thus changes the size by itself, with no count to maintain. The caller does
  // not own or free anything, and the span stays valid until the program ends.
  return rows;
}

}  // namespace StrClient
