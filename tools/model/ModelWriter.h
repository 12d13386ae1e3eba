// Writes model and skeleton asset files from a readable description, one statement per line, its words split as
// the ast tool splits its own ('#' at the start of a word starts a comment; double quotes keep blanks). Options are
// NAME=VALUE; lists are comma-separated.
//
//   order big|little
//       The file's byte order: big (the console's, the default) or little (byte-swapped, for the loaders' tests).
//   skeleton NAME [version=1]
//     bone NAME [parent=-1] [at=X,Y,Z] [length=L]
//       A bone whose bind matrix is a translation to at.
//   model NAME [version=7] [flags=N] [shadowflags=N] [shadow=NAME] [permit=1] [groups=0x00FFFFFF]
//     instances count=N streams=POSITION,MATRIX,UVOFFSET,UVSCALE,COLOURMOD,PICKING,CUSTOM
//     instancedata STREAM V1 V2 ...        (count x the stream's words; a MATRIX is 16 values row by row)
//     stack X,Y,Z                          (one pre-built matrix: a translation)
//     bounds [version=4] [min=X,Y,Z max=X,Y,Z] [groupmin=X,Y,Z groupmax=X,Y,Z] [flags=N] [padding=P]
//         Without min and max the box is the one around every primitive's points. The group's box, which culls
//         an instanced model, is the same box unless groupmin and groupmax give it.
//     lod id=N distance=D [skeleton=NAME] meshes=ID,ID...
//     mesh id=N material=NAME data=ID[,ID...] [version=5] [bin=N] [biasz=N] [biassort=F]
//     box id=N size=X,Y,Z [at=X,Y,Z] [flags=N] [weights=ID]
//     sphere id=N radius=R [segments=S] [at=X,Y,Z] [flags=N]
//     grid id=N size=W,H [cells=C,R] [at=X,Y,Z] [flags=N]
//     cylinder id=N radius=R height=H [segments=S] [rings=R] [at=X,Y,Z] [flags=N]
//         Primitives: vertex-data chunks of positions, normals and texture coordinates holding triangle lists; a
//         cylinder's side is cut into R rings along z. weights=ID names the weights of a skinned primitive.
//     morph data=ID target=K [scale=X,Y,Z] [about=X,Y,Z] [wave=AMPLITUDE,LENGTH]
//         Morph target K (1 to 32) of a primitive: each vertex moves to about + (p - about) x scale, and by
//         AMPLITUDE x sin(2 pi x / LENGTH) in z. A primitive with targets is delta-morphed: its vertices are the
//         delta points of one group that the meshes draw. With flags=2 it is key-framed instead: each target is
//         then the whole moved shape (key K, the primitive itself being key 0).
//     weights id=N [version=2] [root=N]
//       vertex BONE:WEIGHT BONE:WEIGHT ...
//     weights id=N data=ID [along=z] bones=BONE@PLACE,BONE@PLACE,... [version=2] [root=N]
//         The weights of every vertex of primitive ID (which then names them): a vertex at or before the first
//         place follows its bone, one at or past the last place the last bone, and one between two places both of
//         their bones in proportion. Places rise; the skin of a bending limb puts two places around its joint.
//     info [date=T] [time=T] [user=T] [exporter=T] [version=T] [comment=T]
//     rtree [version=1] [root=N]
//       record index=N [min=X,Y,Z] [max=X,Y,Z] [sibling=N] [child=N]
//
//   animlist NAME [version=4]
//     animnode NAME [parent=-1] [flip=N] [at=X,Y,Z]   (the list's skeleton; flip defaults to the node itself)
//     clip [id=N] frames=F [fps=30] [packed=1]
//       key node=N [at=X,Y,Z] [turn=AX,AY,AZ,DEGREES]
//           The next translation and/or rotation key of a node, from frame 0 on; a node's last key fills the rest of
//           the clip's frames, and a node without keys has no channels.
//     anim [id=N] [flags=0x40000] [clip=I]
//   animtree NAME
//     group NAME [parent=-1] [anims=I,I,...]   (parent: an earlier group's position; anims: indices into the list)
//
// Skeletons come first in the file, so that models loaded with them find them; animation lists and trees come last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The asset-file description (tools/ast's language) of the models; false with a message naming the line.
bool ModelToAst(const std::string& Text, std::string& rAst, std::string& rError);
// The asset file itself.
bool ModelCompile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError);
